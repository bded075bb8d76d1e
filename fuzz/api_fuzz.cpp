// Fuzz target: archive bytes through the C API, opened from memory: every
// entry listed, every part read to its end in pieces of changing size, and
// the integrity test. The API must answer every input with a status: no
// crash, no exception through the C boundary, no read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tarlo/tarlo.h"

namespace {

// Reading stops here: a header may claim a part far longer than any input.
constexpr std::uint64_t kReadLimit = 8u << 20;

void Check(bool ok) {
    if (!ok) std::abort();
}

// A failure must come with a status that has words.
void CheckStatus(tarlo_status status) { Check(tarlo_status_text(status) != nullptr); }

void ReadPart(tarlo_archive* archive, std::size_t index, tarlo_part part, const tarlo_entry& entry) {
    tarlo_reader* reader = nullptr;
    const tarlo_status opened = tarlo_part_open(archive, index, part, &reader);
    if (!entry.has_part[part]) {
        Check(opened == TARLO_E_ARGUMENT);
        tarlo_reader_close(reader);
        return;
    }
    CheckStatus(opened);
    if (opened != TARLO_OK) {
        tarlo_reader_close(reader);
        return;
    }
    static constexpr std::size_t kPieces[] = {1, 7, 512, 4096, 3, 65536};
    std::vector<unsigned char> buffer(65536);
    std::uint64_t total = 0;
    tarlo_status status = TARLO_OK;
    for (std::size_t round = 0; total <= kReadLimit; ++round) {
        const std::size_t capacity = kPieces[round % std::size(kPieces)];
        std::size_t got = capacity + 1;
        status = tarlo_read(reader, buffer.data(), capacity, &got);
        CheckStatus(status);
        if (status != TARLO_OK) break;
        Check(got <= capacity);
        if (got == 0) {
            // A part read whole, without a fault, yields its length.
            Check(total == entry.part_length[part]);
            break;
        }
        total += got;
    }
    tarlo_reader_close(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarlo_archive* archive = nullptr;
    const tarlo_status opened = tarlo_open_memory(data, size, &archive);
    CheckStatus(opened);
    Check(tarlo_error(archive) != nullptr);
    if (opened != TARLO_OK) {
        tarlo_close(archive);
        return 0;
    }
    const tarlo_format format = tarlo_archive_format(archive);
    Check(format == TARLO_FORMAT_NUFX || format == TARLO_FORMAT_BINARY2);
    const std::size_t count = tarlo_entry_count(archive);
    for (std::size_t index = 0; index < count; ++index) {
        tarlo_entry entry{};
        const tarlo_status got = tarlo_entry_get(archive, index, &entry);
        CheckStatus(got);
        if (got != TARLO_OK) continue;
        Check(entry.name != nullptr && entry.name[entry.name_length] == '\0');
        for (int part = TARLO_PART_DATA; part <= TARLO_PART_COMMENT; ++part) {
            ReadPart(archive, index, static_cast<tarlo_part>(part), entry);
        }
    }
    tarlo_entry beyond{};
    Check(tarlo_entry_get(archive, count, &beyond) == TARLO_E_ARGUMENT);

    std::size_t bad_index = 0;
    CheckStatus(tarlo_test(archive, &bad_index));
    tarlo_close(archive);
    return 0;
}
