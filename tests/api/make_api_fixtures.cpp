// Writes the fixture files of the C API tests into the directory given as
// its argument: archives of every method, envelope and kind of part, plain
// Binary II files, damaged archives, and beside each readable part the
// bytes reading it must give, as "expect/<fixture>-<entry>-<part>".
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/binary2_file.h"
#include "support/binary2_envelope.h"
#include "support/envelopes.h"
#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"

namespace {

namespace fs = std::filesystem;
using fixture::Record;
using fixture::Thread;

enum Part { kData = 0, kResource = 1, kDisk = 2, kComment = 3 };

struct Expected {
    std::size_t entry;
    Part part;
    std::string bytes;
};

class Writer {
public:
    explicit Writer(fs::path dir) : dir_(std::move(dir)) {
        fs::create_directories(dir_ / "expect");
    }

    void Archive(const std::string& name, const std::string& bytes, const std::vector<Expected>& expected = {}) {
        fixture::WriteFile(dir_ / name, bytes);
        for (const Expected& part : expected) {
            fixture::WriteFile(dir_ / "expect" / (name + "-" + std::to_string(part.entry) + "-" +
                                                  std::to_string(static_cast<int>(part.part))),
                               part.bytes);
        }
    }

private:
    fs::path dir_;
};

// Bytes in front of an archive, as a self-extracting program puts them.
std::string Program() {
    std::string program;
    for (int i = 0; program.size() < 3000; ++i) program += static_cast<char>((i * 37) & 0xFF);
    return program;
}

struct Member {
    std::string name;
    std::string data;
    int file_type = 0x04;
    int aux_type = 0;
};

// A plain Binary II file of these members; a type of $0F is a directory,
// with no data.
std::string BinaryII(const std::vector<Member>& members) {
    std::vector<fixture::Binary2Member> file;
    for (const Member& m : members) {
        fixture::Binary2Member member;
        member.name = m.name;
        member.file_type = m.file_type;
        member.aux_type = m.aux_type;
        member.blocks = static_cast<int>((m.data.size() + 511) / 512);
        member.create_date = fixture::ProdosDate(5, 1, 2);  // 2005
        member.data = m.data;
        member.storage_type = m.file_type == 0x0F ? 0x0D : 1;
        file.push_back(member);
    }
    return fixture::Binary2File(file);
}

std::string Squeezed(const std::string& sq_name, const std::string& original) {
    return fixture::SqFileHeader(sq_name, original) + fixture::Squeeze(original);
}

// An archive of these records.
std::string Of(std::vector<Record> records) {
    fixture::Archive layout;
    layout.records = std::move(records);
    return fixture::Build(layout);
}

// A version-3 record of one data fork packed by format.
Record Packed(const std::string& name, const std::string& data, tarlo::twobyt format) {
    Record record;
    record.name = name;
    record.version_number = 3;
    record.threads.push_back(fixture::PackedThread(data, format));
    return record;
}

// A version-3 disk image of blocks 512-byte blocks holding data packed by format.
Record Disk(const std::string& name, const std::string& data, tarlo::twobyt format, tarlo::fourbyt blocks) {
    Record record = Packed(name, data, format);
    record.threads[0].thread_kind = tarlo::kKindDiskImage;
    record.extra_type = blocks;
    record.storage_type = 512;
    return record;
}

// Archives of every method, part and entry field.
void WriteMethods(Writer& writer) {
    const std::string prose = fixture::Prose(20000);
    const std::string fork = fixture::NumberedLines(300, '\r');
    fixture::Archive layout;
    std::vector<Expected> expected;
    for (tarlo::twobyt format = 0; format <= 5; ++format) {
        expected.push_back({layout.records.size(), kData, prose});
        layout.records.push_back(Packed("METHOD" + std::to_string(format), prose, format));
    }
    // Both forks, a comment and dates, as the program writes a forked file.
    Record forked = Packed("DIR:FORKED", prose.substr(0, 5000), tarlo::kFormatLzw2);
    forked.sep = ':';
    forked.storage_type = 5;
    forked.file_sys_id = 1;
    forked.file_type = 0xB3;
    forked.extra_type = 0xDB07;
    forked.access = 0xC3;
    forked.created = fixture::MakeTime(1993, 1, 15, 14, 5, 9);
    forked.mod = fixture::MakeTime(2001, 12, 31, 23, 59, 58);
    forked.threads.push_back(fixture::PackedThread(fork, tarlo::kFormatLzw1, tarlo::kKindResourceFork));
    forked.threads.insert(forked.threads.begin(), Thread::Comment("First line\rsecond\r", 200));
    expected.push_back({layout.records.size(), kData, prose.substr(0, 5000)});
    expected.push_back({layout.records.size(), kResource, fork});
    expected.push_back({layout.records.size(), kComment, "First line\rsecond\r"});
    layout.records.push_back(forked);
    // Disk images: packed, and stored in full.
    std::string blocks;
    for (int i = 0; i < 4 * 512; ++i) blocks += static_cast<char>(i % 251);
    Record disk = Disk("DISK.LZW2", blocks, tarlo::kFormatLzw2, 4);
    disk.threads[0].thread_eof = 0;  // as ShrinkIt stores it: the blocks tell the length
    expected.push_back({layout.records.size(), kDisk, blocks});
    layout.records.push_back(disk);
    expected.push_back({layout.records.size(), kDisk, blocks.substr(0, 1024)});
    layout.records.push_back(Disk("DISK.STORED", blocks.substr(0, 1024), tarlo::kFormatStored, 2));
    // Names stored with their high bits set read without them.
    Record high = fixture::StoredFile("HIGH.BITS", "plain");
    high.set_high_bits = true;
    expected.push_back({layout.records.size(), kData, "plain"});
    layout.records.push_back(high);
    // An empty data fork.
    expected.push_back({layout.records.size(), kData, ""});
    layout.records.push_back(fixture::StoredFile("EMPTY", ""));
    writer.Archive("methods.shk", fixture::Build(layout), expected);

    // Disk images whose thread_eof is below their blocks while the stream
    // holds every block, its thread_crc over all of them, as GS/ShrinkIt
    // writes them: read whole.
    std::string image;
    for (int i = 0; i < 20 * 512; ++i) image += static_cast<char>(i * 7 % 253);
    std::vector<Record> low_eofs;
    std::vector<Expected> whole;
    for (const tarlo::twobyt format : {tarlo::kFormatStored, tarlo::kFormatLzw1, tarlo::kFormatLzw2}) {
        whole.push_back({low_eofs.size(), kDisk, image});
        low_eofs.push_back(Disk("LOW.EOF", image, format, 20));
        low_eofs.back().threads[0].thread_eof = static_cast<tarlo::fourbyt>(image.size() * 5 / 8);
    }
    writer.Archive("low_eof_disk.shk", Of(low_eofs), whole);
}

// The sample archive of every kind, bare and in each envelope.
void WriteEnvelopes(Writer& writer) {
    const std::string archive = fixture::Build(fixture::RichLayout());
    const std::string text = fixture::RichText(9000);
    std::vector<Expected> expected;
    for (std::size_t entry = 0; entry < 6; ++entry) expected.push_back({entry, kData, text});
    expected.push_back({0, kComment, "A comment\r"});
    expected.push_back({6, kDisk, std::string(1024, 'd')});
    writer.Archive("rich.shk", archive, expected);
    writer.Archive("rich.bxy", fixture::InBinaryII(archive, "RICH.SHK"), expected);
    writer.Archive("rich.macbin", fixture::MacBinaryHeader("Rich.shk", archive.size(), 0) + fixture::Padded(archive), expected);
    writer.Archive("rich.sea", Program() + archive, expected);
}

void WriteBinaryII(Writer& writer) {
    const std::string text = fixture::RichText(3000);
    const std::string runs = std::string(2000, 'a') + fixture::Prose(4000) + std::string(500, '\x90');
    const std::string plain = BinaryII({{"PLAIN.TXT", text},
                                        {"GAMES", "", 0x0F},
                                        {"SUB/PACKED.QQ", Squeezed("PACKED.TXT", runs)},
                                        {"\xC8IGH", "hi", 0x06, 0x2000}});
    writer.Archive("plain.bny", plain, {{0, kData, text}, {2, kData, runs}, {3, kData, "hi"}});
    // A squeezed member whose checksum does not match its data.
    std::string wrong = Squeezed("BAD.TXT", runs);
    wrong[2] = static_cast<char>(wrong[2] ^ 0x01);
    writer.Archive("badsum.bny", BinaryII({{"GOOD", text}, {"BAD.QQ", wrong}}));
    writer.Archive("cut.bny", plain.substr(0, plain.size() - 300));
}

void WriteDamaged(Writer& writer) {
    const std::string prose = fixture::Prose(20000);
    // A flipped byte inside an LZW/1 stream, after a whole first record.
    Record broken = Packed("BROKEN", prose, tarlo::kFormatLzw1);
    broken.threads[0].data = fixture::Flipped(broken.threads[0].data, broken.threads[0].data.size() / 2);
    writer.Archive("flipped.shk", Of({Packed("GOOD", prose, 2), broken}));
    // Stored data that fails its thread CRC.
    Record bad_crc = Packed("BADCRC", prose, tarlo::kFormatStored);
    bad_crc.threads[0].thread_crc ^= 0x1234;
    writer.Archive("badcrc.shk", Of({fixture::StoredFile("A", "a"), bad_crc}));
    // A method no decoder knows.
    Record unknown = fixture::StoredFile("ODD", "zzz");
    unknown.threads[0].thread_format = 7;
    writer.Archive("unknown.shk", Of({fixture::StoredFile("A", "a"), unknown}));
    // A record version newer than any the decoders know.
    Record future = Packed("FUTURE", "future data", tarlo::kFormatStored);
    future.version_number = 4;
    writer.Archive("future.shk", Of({future}));
    // A disk image stored shorter than its blocks: read padded with zeros to
    // its length, and damaged.
    writer.Archive("short_disk.shk", Of({Disk("SHORT.DISK", prose.substr(0, 700), tarlo::kFormatStored, 2)}));
    // Blocks that come to more than a thread can hold (2^32 + 512 bytes),
    // and 64 MiB of blocks holding 700 bytes, read padded to 32 MiB only.
    writer.Archive("huge_disk.shk", Of({Disk("HUGE", prose.substr(0, 512), tarlo::kFormatStored, 8388609)}));
    writer.Archive("cut_big_disk.shk", Of({Disk("BIG", prose.substr(0, 700), tarlo::kFormatStored, 131072)}));
    // Structure: a record header failing its CRC, an archive cut short.
    Record bad_header = fixture::StoredFile("BADHEADER", "data");
    bad_header.header_crc = 0x1234;
    writer.Archive("badheader.shk", Of({fixture::StoredFile("A", "a"), bad_header}));
    const std::string rich = fixture::Build(fixture::RichLayout());
    writer.Archive("truncated.shk", rich.substr(0, rich.size() - 600));
    writer.Archive("not_archive.txt", "This is plain text, which no archiver wrote.\n" + std::string(200, '.'));
    writer.Archive("tiny.txt", "NuFile");
}

// 64 MiB of zeros packed by compress: a part far longer than any buffer.
void WriteLarge(Writer& writer) {
    writer.Archive("large.shk", Of({Packed("ZEROS", std::string(64u << 20, '\0'), 5)}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_api_fixtures DIRECTORY\n");
        return 2;
    }
    Writer writer(argv[1]);
    WriteMethods(writer);
    WriteEnvelopes(writer);
    WriteBinaryII(writer);
    WriteDamaged(writer);
    WriteLarge(writer);
    return 0;
}
