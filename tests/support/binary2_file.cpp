/*
 * Builds Binary II files from members given field by field. Each member becomes a 128-byte header
 * block, starting with the signature bytes and holding its fields little-endian at fixed offsets,
 * followed by its data zero-padded to whole 128-byte blocks. Length, name length and
 * files-to-follow default to values derived from the data, the name and the member's place in the
 * list, so a test sets them only to make them disagree.
 */
#include "support/binary2_file.h"

#include <algorithm>

namespace fixture {
namespace {

// Writes value low byte first over exactly bytes bytes, dropping any higher bits.
void Put(std::string& block, std::size_t at, long value, int bytes) {
    for (int i = 0; i < bytes; ++i) block[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Packs the year into bits 9 up, the month into bits 5 to 8 and the day into bits 0 to 4; 89, 12,
// 25 gives 45568 + 384 + 25 = 45977.
int ProdosDate(int year, int month, int day) { return (year << 9) | (month << 5) | day; }
int ProdosClock(int hour, int minute) { return (hour << 8) | minute; }

std::string Binary2File(const std::vector<Binary2Member>& members) {
    std::string file;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Binary2Member& m = members[i];
        std::string block(128, '\0');
        block[0] = 0x0A;
        block[1] = 0x47;
        block[2] = 0x4C;
        Put(block, 3, m.access, 1);
        Put(block, 4, m.file_type, 1);
        Put(block, 5, m.aux_type, 2);
        Put(block, 7, m.storage_type, 1);
        Put(block, 8, m.blocks, 2);
        Put(block, 10, m.mod_date, 2);
        Put(block, 12, m.mod_time, 2);
        Put(block, 14, m.create_date, 2);
        Put(block, 16, m.create_time, 2);
        Put(block, 18, m.second_id, 1);
        Put(block, 20, m.length.value_or(static_cast<long>(m.data.size())), 3);
        Put(block, 23, m.name_length.value_or(static_cast<int>(m.name.size())), 1);
        block.replace(24, std::min<std::size_t>(m.name.size(), 104), m.name.substr(0, 104));
        Put(block, 117, m.blocks_used, 4);
        // By default this counts the members still to come, so the last one gets 0.
        Put(block, 127, m.files_to_follow.value_or(static_cast<int>(members.size() - i - 1)), 1);
        std::string data = m.data;
        // Rounds up to whole blocks: 130 bytes become 256, and empty data stays empty.
        data.resize((data.size() + 127) / 128 * 128, '\0');
        file += block + data;
    }
    return file;
}

}  // namespace fixture
