// The envelope builders. Binary II fields are little-endian, MacBinary
// fields big-endian.
#include "support/envelopes.h"

#include "base/crc.h"
#include "support/nufx_builder.h"

namespace fixture {

std::string Padded(std::string bytes) {
    // Rounds up to a multiple of 128: 130 bytes become 256, and an empty string stays empty.
    bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
    return bytes;
}

std::string BinaryIIHeader(const std::string& name, tarlo::onebyt type, std::size_t length, int files_to_follow) {
    std::string header(128, '\0');
    header[0] = 0x0A;
    header[1] = 0x47;
    header[2] = 0x4C;
    header[3] = 0x02;
    header[4] = static_cast<char>(type);
    header[5] = 0x02;  // aux type $8002, as ShrinkIt gives its archives
    header[6] = static_cast<char>(0x80);
    // Uses the 512-byte block count rounded up, plus one: a length of 1,000 gives 3.
    const std::size_t blocks = (length + 511) / 512 + 1;
    header[8] = static_cast<char>(blocks);
    header[9] = static_cast<char>(blocks >> 8);
    header[18] = 0x02;
    // The length is split: its low three bytes go at 20 to 22 and its top byte at 116.
    header[20] = static_cast<char>(length);
    header[21] = static_cast<char>(length >> 8);
    header[22] = static_cast<char>(length >> 16);
    header[23] = static_cast<char>(name.size());
    header.replace(24, name.size(), name);
    header[116] = static_cast<char>(length >> 24);
    header[117] = static_cast<char>(blocks);
    // A nonzero count tells a reader that more members follow this one.
    header[127] = static_cast<char>(files_to_follow);
    return header;
}

std::string MacBinaryHeader(const std::string& name, std::size_t data_length, std::size_t fork_length,
                            bool second_version) {
    std::string header(128, '\0');
    header[1] = static_cast<char>(name.size());
    header.replace(2, name.size(), name);
    header.replace(65, 8, "SHK pdos");
    for (int i = 0; i < 4; ++i) {
        // Both lengths are stored big-endian: 0x1234 becomes 00 00 12 34.
        header[83 + i] = static_cast<char>(data_length >> (24 - 8 * i));
        header[87 + i] = static_cast<char>(fork_length >> (24 - 8 * i));
    }
    // The first version returns here, before bytes 122 to 125 are written.
    if (!second_version) return header;
    header[122] = static_cast<char>(129);
    header[123] = static_cast<char>(129);
    // The CRC covers bytes 0 to 123, so bytes 122 and 123 must be set before it. It is stored high
    // byte first.
    const tarlo::twobyt crc = tarlo::CalcCRC(0, reinterpret_cast<const tarlo::onebyt*>(header.data()), 124);
    header[124] = static_cast<char>(crc >> 8);
    header[125] = static_cast<char>(crc);
    return header;
}

std::string Program() {
    std::string program;
    // Fills exactly 6,000 bytes with the pattern (i * 37) & 0xFF.
    for (int i = 0; program.size() < 6000; ++i) program += static_cast<char>((i * 37) & 0xFF);
    // Copies the first 48 bytes of an empty archive and alters byte 7, so the copy carries the
    // signature but not a matching CRC.
    std::string fake = Build({}).substr(0, 48);
    fake[7] ^= 0x55;
    // The false header sits at 3,000, inside the program, so a scan meets it before the real
    // archive at 6,000.
    program.replace(3000, 48, fake);
    return program;
}

std::vector<Wrapped> Envelopes(const std::string& archive) {
    // Each start is the archive's offset in the file: 128 after one Binary II header, 6,000 after
    // the program, and 128 + 6,000 = 6,128 when both come before it.
    return {
        {"Binary II", BinaryIIHeader("GAMES.SHK", 0xE0, archive.size(), 0) + Padded(archive), 128,
         "a Binary II envelope"},
        {"Binary II with another member", BinaryIIHeader("GAMES.SHK", 0xE0, archive.size(), 1) + Padded(archive) +
                                              BinaryIIHeader("README", 0x04, 5, 0) + Padded("hello"),
         128, "a Binary II envelope"},
        {"MacBinary II", MacBinaryHeader("Games.shk", archive.size(), 4) + Padded(archive) + Padded("RSRC"), 128,
         "a MacBinary envelope"},
        {"32-byte prefix", std::string(32, 'P') + archive, 32, "another file"},
        {"program in front", Program() + archive, 6000, "another file"},
        {"program in front, in Binary II",
         BinaryIIHeader("GAMES.BSE", 0xE0, 6000 + archive.size(), 1) + Padded(Program() + archive) +
             BinaryIIHeader("README", 0x04, 5, 0) + Padded("hello"),
         6128, "another file"},
        {"Binary II member of another type", BinaryIIHeader("GAMES.SHK", 0x00, archive.size(), 0) + Padded(archive),
         128, "another file"},
    };
}

}  // namespace fixture
