// The text of a BASIC listing: line numbers, spaced keywords, characters.
#include "export/basic_listing.h"

namespace tarlo {

void ListingWriter::StartLine(unsigned number) {
    out_ += std::to_string(number);
    out_ += ' ';
    // A keyword right after the number reuses this space instead of adding another.
    pending_space_ = false;
}

void ListingWriter::Keyword(std::string_view spelling) {
    // The previous keyword's trailing space is still pending, not written, so out_ ends in its
    // last letter and exactly one space is added here.
    if (!out_.empty() && out_.back() != ' ') out_ += ' ';
    pending_space_ = false;
    out_ += spelling;
    pending_space_ = true;
}

void ListingWriter::Symbol(std::string_view spelling) {
    // An empty spelling writes nothing and leaves any pending space for whatever follows.
    if (spelling.empty()) return;
    FlushSpace();
    out_ += spelling;
}

void ListingWriter::Number(unsigned value) {
    FlushSpace();
    out_ += std::to_string(value);
}

void ListingWriter::NoteLine(std::string_view words) {
    out_ += '[';
    out_ += words;
    out_ += "]\n";
}

}  // namespace tarlo
