// The text of a BASIC listing as LIST shows it, shared by the Applesoft and
// Integer BASIC converters: "10 FOR I = 1 TO 10: PRINT I".
#pragma once

#include <string>
#include <string_view>

#include "base/types.h"

namespace tarlo {

class ListingWriter {
public:
    explicit ListingWriter(std::string& out) : out_(out) {}

    // "10 ": the line number and the space after it.
    void StartLine(unsigned number);

    // A keyword with one space before and one after, never two in a row: a
    // space already written (the one after the line number, after another
    // keyword, or stored in the program) serves, and the line's end drops
    // the space after.
    void Keyword(std::string_view spelling);

    // A token printed as it is, with no space of its own (Integer BASIC's
    // operators and punctuation).
    void Symbol(std::string_view spelling);

    // A number (Integer BASIC stores them as values).
    void Number(unsigned value);

    // A stored character: its high bit cleared, a control character shown as
    // ^ and a letter (^G for 7, ^? for 127).
    void Character(onebyt byte) {
        const onebyt c = byte & 0x7F;
        if (c == ' ') {
            out_ += ' ';
            pending_space_ = false;
            return;
        }
        FlushSpace();
        if (c >= 0x20 && c < 0x7F) {
            out_ += static_cast<char>(c);
        } else {
            out_ += '^';
            out_ += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
        }
    }

    void EndLine() {
        out_ += '\n';
        pending_space_ = false;
    }

    // The listing's last line when the program is damaged: "[words]".
    void NoteLine(std::string_view words);

private:
    void FlushSpace() {
        if (pending_space_) out_ += ' ';
        pending_space_ = false;
    }

    std::string& out_;
    bool pending_space_ = false;
};

}  // namespace tarlo
