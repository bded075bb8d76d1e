// Disk images built from their layouts.
#include "support/disk_images.h"

namespace fixture {
namespace {

// A track is 16 sectors of 256 bytes, 4,096 bytes, so the 143,360-byte floppy holds 35 tracks.
constexpr std::size_t kSector = 256;
constexpr std::size_t kTrack = 16 * kSector;

// Writes the low size bytes of value, least significant first: value 64 with size 2 gives 0x40
// then 0x00. Indexing is unchecked, so at + size must lie inside bytes.
void PutLE(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string Dos33Image() {
    std::string image(kFloppyBytes, '\0');
    for (std::size_t at = 0; at < image.size(); ++at) {
        // Each byte is its absolute sector index XOR its offset, kept to 8 bits: byte 5 of sector
        // 3 (offset 773) holds 3 ^ 5 = 6. Sectors therefore differ, so one moved to the wrong
        // place shows.
        image[at] = static_cast<char>((at / kSector) ^ (at % kSector));
    }
    std::string vtoc(kSector, '\0');
    vtoc[1] = 17;   // catalog track
    vtoc[2] = 15;   // catalog sector
    vtoc[3] = 3;    // DOS release
    vtoc[6] = static_cast<char>(254);  // volume
    vtoc[0x27] = 122;
    vtoc[0x34] = 35;
    vtoc[0x35] = 16;
    vtoc[0x37] = 1;  // 256 bytes a sector
    // Track 17, sector 0 starts at 17 * 4096 = 69,632. The VTOC replaces that sector's pattern
    // with zeros and the fields above.
    image.replace(17 * kTrack, kSector, vtoc);
    return image;
}

std::string ProdosImage(std::uint32_t blocks) {
    // The size is computed in size_t, so a large block count is multiplied without 32-bit
    // overflow.
    std::string image(static_cast<std::size_t>(blocks) * 512, '\0');
    for (std::size_t at = 0; at < image.size(); ++at) {
        // Each byte is block * 7 + offset, truncated to a char: byte 0 of block 1 holds 7.
        image[at] = static_cast<char>((at / 512) * 7 + (at % 512));
    }
    std::string key(512, '\0');
    key[2] = 3;  // next directory block; none before
    // The low nibble, 4, is the length of the name "TEST" written right after this byte.
    key[4] = static_cast<char>(0xF0 | 4);
    key.replace(5, 4, "TEST");
    // Block 2 starts at byte 1,024.
    image.replace(2 * 512, 512, key);
    return image;
}

std::string OtherOrder(const std::string& image) {
    // Sector k goes to 15 - k for k from 1 to 14, while 0 and 15 stay put. Applying the table
    // twice restores every sector, so one function converts in both directions.
    static constexpr int kDosSector[16] = {0, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15};
    std::string other(image.size(), '\0');
    // The track count is size / 4096, 35 for a floppy. Any trailing partial track stays zero.
    for (std::size_t track = 0; track < image.size() / kTrack; ++track) {
        for (std::size_t sector = 0; sector < 16; ++sector) {
            other.replace(track * kTrack + static_cast<std::size_t>(kDosSector[sector]) * kSector, kSector,
                          image, track * kTrack + sector * kSector, kSector);
        }
    }
    return other;
}

// Passes the struct overload the defaults: flags 0, the data's own length, and no comment or
// creator data.
std::string TwoImgFile(std::uint32_t format, std::uint32_t blocks, const std::string& data) {
    TwoImgParts parts;
    parts.format = format;
    parts.blocks = blocks;
    parts.data = data;
    return TwoImgFile(parts);
}

std::string TwoImgFile(const TwoImgParts& parts) {
    std::string file(64, '\0');
    // Bytes 0 to 7 hold the magic and the creator, so "TEST" sits at 4 to 7. The remaining fields
    // follow: header length 64, version 1, format, flags, block count, data offset 64 and data
    // length.
    file.replace(0, 8, "2IMGTEST");
    PutLE(file, 8, 64, 2);
    PutLE(file, 10, 1, 2);
    PutLE(file, 12, parts.format, 4);
    PutLE(file, 16, parts.flags, 4);
    PutLE(file, 20, parts.blocks, 4);
    PutLE(file, 24, 64, 4);
    // A set data_length lets a test state a length that disagrees with the bytes actually
    // appended.
    PutLE(file, 28, parts.data_length.value_or(static_cast<std::uint32_t>(parts.data.size())), 4);
    file += parts.data;
    const struct {
        const std::string& bytes;
        std::size_t field;
    } extras[] = {{parts.comment, 32}, {parts.creator_data, 40}};
    for (const auto& extra : extras) {
        if (extra.bytes.empty()) continue;
        // Each extra starts at the file's current end, so the comment follows the data and the
        // creator data follows the comment. With 100 data bytes and a 5-byte comment, the comment
        // sits at 164 and the creator data at 169. An empty extra keeps the zeroed offset and
        // length.
        PutLE(file, extra.field, static_cast<std::uint32_t>(file.size()), 4);
        PutLE(file, extra.field + 4, static_cast<std::uint32_t>(extra.bytes.size()), 4);
        file += extra.bytes;
    }
    return file;
}

std::string TarloTwoImgHeader(std::uint32_t blocks) {
    std::string header = TwoImgFile(1, blocks, "");
    // Overwrites the creator bytes 4 to 7. No data follows, so the result is the 64-byte header
    // alone.
    header.replace(4, 4, "TRLO");
    // The data length is restated as the full image: 280 blocks give 143,360.
    PutLE(header, 28, blocks * 512, 4);
    return header;
}

}  // namespace fixture
