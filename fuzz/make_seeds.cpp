// Writes the seed corpus of every fuzz target (make_seeds DIR writes
// DIR/<target>/<seed>), built with the test fixtures' encoders.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/fd_stream.h"
#include "codec/compress.h"
#include "codec/dispatch.h"
#include "codec/lzw2_test_encoder.h"
#include "host/appledouble.h"
#include "support/basic_tokenizer.h"
#include "support/damaged_archive.h"
#include "support/disk_images.h"
#include "support/nufx_builder.h"
#include "support/sample_volumes.h"
#include "support/sq_encoder.h"

namespace {

namespace fs = std::filesystem;
using tarlo::lzwtest::Bytes;

// Set once by main from argv[1] before any seed is written; every Seed call writes under it.
fs::path out_dir;

// The targets that take whole archives; the C API's reads them from memory.
constexpr const char* kArchiveTargets[] = {"reader", "extract", "api"};

// Creates DIR/target on demand and writes the bytes in binary mode; a failed open, a short write
// or a failed close prints an error named after the seed and exits with status 1.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(out_dir / target);
    FILE* file = std::fopen((out_dir / target / name).c_str(), "wb");
    // The || chain stops at the first failure, so fclose runs only after a full write.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

// Str and Raw copy byte for byte between the encoders' Bytes vectors and the strings that Seed and
// the fixtures take.
std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes Raw(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Little-endian: emits the low `bytes` bytes of value and drops the rest, e.g. Le(0x0801, 2) gives
// 0x01 then 0x08, and Le(0xFFFFFF, 3) gives three 0xFF bytes.
std::string Le(unsigned long value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Sample contents: ProDOS text, a run-heavy block and bytes of every value.
std::string Text() {
    std::string text;
    for (int line = 0; line < 40; ++line) text += "Line " + std::to_string(line) + " of a ProDOS text file.\r";
    return text;
}
// 3000 + 600 + 2000 + 3 = 5603 bytes, mostly long runs of three values.
std::string Runs() { return std::string(3000, 'A') + std::string(600, '\xDB') + std::string(2000, '\0') + "end"; }
std::string AllBytes() {
    std::string bytes;
    // Since 37 is odd, i*37 walks all 256 values in each pass of 256; i/256 shifts later passes by
    // one, e.g. i = 256 gives 9472 + 1, whose low byte is 1.
    for (int i = 0; i < 1024; ++i) bytes.push_back(static_cast<char>((i * 37 + i / 256) & 0xFF));
    return bytes;
}

// A compress stream of data with codes up to maxbits wide.
std::string Compressed(const std::string& data, int maxbits) {
    // Anonymous in-memory files let u_compress use its descriptor-based source and sink with no
    // files on disk.
    int source = ::memfd_create("seed-source", 0);
    int archive = ::memfd_create("seed-archive", 0);
    // The write leaves the offset at the end, so the source is rewound before u_compress reads it.
    if (::write(source, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::exit(1);
    ::lseek(source, 0, SEEK_SET);
    tarlo::SilentReporter reporter;
    tarlo::CodecContext codecs(reporter);
    tarlo::FdSource from(source);
    tarlo::FdSink to(archive);
    // u_compress fills this in, but the stream length is taken from the archive's file offset
    // instead.
    tarlo::fourbyt packed_size = 0;
    tarlo::u_compress(codecs, from, to, static_cast<tarlo::fourbyt>(data.size()), maxbits, "seed", packed_size);
    // The archive offset after packing equals the bytes written; pread at 0 then reads them back
    // without moving that offset.
    std::string stream(static_cast<std::size_t>(::lseek(archive, 0, SEEK_CUR)), '\0');
    if (::pread(archive, stream.data(), stream.size(), 0) != static_cast<ssize_t>(stream.size())) std::exit(1);
    ::close(source);
    ::close(archive);
    return stream;
}

// The thread stores the encoded stream while thread_eof records the unpacked length; format is the
// thread_format value, and crc stays 0 unless given, as only the LZW/2 thread here does.
fixture::Thread Packed(int format, const std::string& data, const std::string& stored, tarlo::twobyt crc = 0) {
    fixture::Thread thread = fixture::Thread::Data(stored);
    thread.thread_format = static_cast<tarlo::twobyt>(format);
    thread.thread_eof = static_cast<tarlo::fourbyt>(data.size());
    thread.thread_crc = crc;
    return thread;
}

void NufxSeeds() {
    using fixture::MakeTime;
    const std::string text = Text();
    const std::string runs = Runs();

    fixture::Archive plain;
    plain.created = plain.mod = MakeTime(1993, 1, 15, 14, 5, 9, 6);
    plain.records.push_back(fixture::StoredFile("README", text));
    // With sep set to ':', the name is split at the colon rather than at a slash.
    fixture::Record nested = fixture::StoredFile("DOCS:GUIDE.TXT", "short\r");
    nested.sep = ':';
    plain.records.push_back(nested);

    fixture::Archive packed;
    // Format 2 is paired with the LZW/1 encoder here and format 3 with the LZW/2 encoder.
    fixture::Record lzw1{.name = "LZW1.DATA"};
    lzw1.threads.push_back(Packed(2, runs, Str(tarlo::lzwtest::EncodeLzw1(Raw(runs)))));
    packed.records.push_back(lzw1);
    fixture::Record lzw2{.name = "DIR/LZW2.TEXT", .version_number = 3};
    // The LZW/2 thread carries Lzw2ThreadCrc of the plain text in its header; the LZW/1 thread
    // leaves its CRC at 0.
    lzw2.threads.push_back(Packed(3, text, Str(tarlo::lzwtest::EncodeLzw2(Raw(text))),
                                  tarlo::lzwtest::Lzw2ThreadCrc(Raw(text))));
    packed.records.push_back(lzw2);

    fixture::Archive others;
    fixture::Record squeezed{.name = "SQ.FILE"};
    // Formats 1, 4 and 5 pair with the squeeze encoder, compress at 12 bits and compress at 16
    // bits.
    squeezed.threads.push_back(Packed(1, text, fixture::Squeeze(text)));
    others.records.push_back(squeezed);
    fixture::Record compress12{.name = "Z12"};
    compress12.threads.push_back(Packed(4, text, Compressed(text, 12)));
    others.records.push_back(compress12);
    fixture::Record compress16{.name = "Z16"};
    compress16.threads.push_back(Packed(5, runs, Compressed(runs, 16)));
    others.records.push_back(compress16);

    fixture::Archive threads;
    // With an empty record name, the name has to come from the filename thread that follows.
    fixture::Record named{.name = "", .version_number = 3};
    named.threads.push_back(fixture::Thread::Filename("FROM/THREAD", 32));
    named.threads.push_back(fixture::Thread::Comment("A comment\rof two lines", 64));
    named.threads.push_back(fixture::Thread::Data("data fork"));
    fixture::Thread resource = fixture::Thread::Data("resource");
    resource.thread_kind = tarlo::kKindResourceFork;
    named.threads.push_back(resource);
    threads.records.push_back(named);
    fixture::Record disk{.name = "DISK.IMAGE", .extra_type = 2, .storage_type = 512};
    fixture::Thread image = fixture::Thread::Data(std::string(1024, '\x55'));
    image.thread_kind = tarlo::kKindDiskImage;
    disk.threads.push_back(image);
    threads.records.push_back(disk);
    fixture::Record control{.name = "CONTROL"};
    // A control-class thread with no data.
    fixture::Thread create = fixture::Thread::Data("");
    create.thread_class = tarlo::kClassControl;
    control.threads.push_back(create);
    threads.records.push_back(control);

    // Names that try to leave the extraction directory.
    fixture::Archive hostile;
    // A relative climb, an absolute path, and a colon-separated climb that has no slash.
    hostile.records.push_back(fixture::StoredFile("../../ESCAPE", "up\r"));
    hostile.records.push_back(fixture::StoredFile("/tmp/ABSOLUTE", "root\r"));
    fixture::Record colon = fixture::StoredFile("..:../..:SLASHED", "colon\r");
    colon.sep = ':';
    hostile.records.push_back(colon);

    // The same five archives go to each of the three archive targets under the same names.
    for (const char* target : kArchiveTargets) {
        Seed(target, "hostile.shk", fixture::Build(hostile));
        Seed(target, "plain.shk", fixture::Build(plain));
        Seed(target, "packed.shk", fixture::Build(packed));
        Seed(target, "others.shk", fixture::Build(others));
        Seed(target, "threads.shk", fixture::Build(threads));
    }
}

void LzwSeeds() {
    for (const std::string& data : {Text(), Runs(), AllBytes(), std::string(9000, 'x')}) {
        // Static, so it is set to 0 only once and counts across the loop; LzwSeeds runs once, so
        // the names are seed0 to seed3.
        static int index = 0;
        const std::string name = "seed" + std::to_string(index++);
        const Bytes bytes = Raw(data);
        // Each header is 8 bytes: a 3-byte length, a 2-byte CRC, 1 conventions byte and a 2-byte
        // length change.
        const std::string size = Le(data.size(), 3);
        // thread_eof, thread_crc, conventions (none), no change to the length.
        Seed("lzw1", name, size + Le(0, 2) + Le(0xFF, 1) + Le(0, 2) + Str(tarlo::lzwtest::EncodeLzw1(bytes)));
        // Unlike the LZW/1 seed, whose CRC field is 0, the LZW/2 seed carries the data's real CRC.
        Seed("lzw2", name,
             size + Le(tarlo::lzwtest::Lzw2ThreadCrc(bytes), 2) + Le(0xFF, 1) + Le(0, 2) +
                 Str(tarlo::lzwtest::EncodeLzw2(bytes)));
    }
    // The packer's input: a count of copies, then the data.
    Seed("lzw1pack", "text", Le(0, 1) + Text().substr(0, 6000));
    // Text is 1230 bytes, so substr(0, 3000) here and substr(0, 6000) above take all of it; the
    // lead byte 0 asks for a single copy.
    Seed("lzw1pack", "text-copies", Le(3, 1) + Text().substr(0, 3000));
    Seed("lzw1pack", "runs-copies", Le(15, 1) + Runs().substr(0, 2000));
    Seed("lzw1pack", "bytes-copies", Le(7, 1) + AllBytes() + Text().substr(0, 1000));
    Seed("lzw2pack", "text", Le(0, 1) + Text().substr(0, 6000));
    Seed("lzw2pack", "runs-copies", Le(3, 1) + Runs());
    Seed("lzw2pack", "bytes-copies", Le(7, 1) + AllBytes() + Text().substr(0, 1000));
    // Letters that fill the table six times in 60,000 bytes, a clear code opening a chunk.
    Seed("lzw2pack", "letters-copies", Le(14, 1) + Str(tarlo::lzwtest::Letters(4000, 218)));
    // GS/ShrinkIt's own LZW/2 streams, whose table fills and clears.
    const Bytes letters = tarlo::lzwtest::Letters(60000, 218);
    // Same 8-byte header as the loop above, around the stream the GS encoder produces for 60,000
    // letters.
    Seed("lzw2", "gs-letters",
         Le(letters.size(), 3) + Le(tarlo::lzwtest::Lzw2ThreadCrc(letters), 2) + Le(0xFF, 1) + Le(0, 2) +
             Str(tarlo::lzwtest::EncodeGsLzw2(letters).stream));
    // LZW/2 with clear codes inside a chunk.
    const Bytes text = Raw(Text());
    // The encoder is given positions 100 and 900 at which to clear its table.
    Seed("lzw2", "clears",
         Le(text.size(), 3) + Le(tarlo::lzwtest::Lzw2ThreadCrc(text), 2) + Le(0xFF, 1) + Le(0, 2) +
             Str(tarlo::lzwtest::EncodeLzw2(text, {{.clear_at = {100, 900}}})));
}

void CompressSeeds() {
    // Every compress seed starts with 3 bytes and then 2; runs16-cut differs from runs16 only in
    // putting 1000 in the first field instead of all ones.
    Seed("compress", "text12", Le(0xFFFFFF, 3) + Le(0, 2) + Compressed(Text(), 12));
    Seed("compress", "runs16", Le(0xFFFFFF, 3) + Le(0, 2) + Compressed(Runs(), 16));
    Seed("compress", "bytes13", Le(0xFFFFFF, 3) + Le(0, 2) + Compressed(AllBytes() + AllBytes(), 13));
    Seed("compress", "runs16-cut", Le(1000, 3) + Le(0, 2) + Compressed(Runs(), 16));
}

void SqueezeSeeds() {
    // Header as squeeze_fuzz reads it: the conventions byte's low nibble picks transfrom and its
    // high nibble transto, so 0x10 gives 0 and 1; the signed change is 0.
    Seed("squeeze", "text", Le(0xFF, 1) + Le(0, 2) + fixture::Squeeze(Text()));
    Seed("squeeze", "runs", Le(0x10, 1) + Le(0, 2) + fixture::Squeeze(Runs()));
    Seed("squeeze", "bytes", Le(0xFF, 1) + Le(0, 2) + fixture::Squeeze(AllBytes()));
}

// A Binary II member: its 128-byte header and its data padded to blocks.
std::string BnyMember(const std::string& name, const std::string& data, int file_type, int to_follow) {
    // Fixed 128-byte header followed by the data; the first three bytes are a fixed marker.
    std::string block(128, '\0');
    block.replace(0, 3, "\x0A\x47\x4C");
    block[4] = static_cast<char>(file_type);
    // Count of 512-byte blocks rounded up, e.g. 1230 bytes gives 3.
    block.replace(8, 2, Le((data.size() + 511) / 512, 2));
    // Two fixed stamps, each built from bit fields shifted into two 2-byte words.
    block.replace(10, 4, Le((89 << 9) | (12 << 5) | 25, 2) + Le((13 << 8) | 5, 2));
    block.replace(14, 4, Le((88 << 9) | (1 << 5) | 2, 2) + Le((9 << 8) | 30, 2));
    block[18] = 0x02;
    // Exact data length in 3 bytes at offset 20; EnvelopeSeeds overwrites this field to make a
    // member lie.
    block.replace(20, 3, Le(data.size(), 3));
    // The name length is at 23 and the name from 24; replacing name.size() bytes with the name
    // keeps the block at 128 bytes.
    block[23] = static_cast<char>(name.size());
    block.replace(24, name.size(), name);
    // The last header byte counts the members that follow, so the three-member file uses 2, 1, 0.
    block[127] = static_cast<char>(to_follow);
    std::string padded = data;
    // Data is padded with zeros to a 128-byte multiple, e.g. 1230 becomes 1280.
    padded.resize((data.size() + 127) / 128 * 128, '\0');
    return block + padded;
}

void Binary2Seeds() {
    const std::string text = Text();
    // The member holds an SQ file header and then the squeezed stream.
    const std::string squeezed = fixture::SqFileHeader("NOTES.TXT", text) + fixture::Squeeze(text);
    const std::string three = BnyMember("README", text, 0x04, 2) + BnyMember("SUBDIR", "", 0x0F, 1) +
                              BnyMember("NOTES.QQ", squeezed, 0x04, 0);
    Seed("binary2", "three.bny", three);
    const std::string runs = BnyMember("RUNS", Runs(), 0x06, 0);
    Seed("binary2", "runs.bny", runs);
    // Here the climbing name is inside the SQ header rather than in the Binary II name.
    const std::string climbing = fixture::SqFileHeader("../../UP.TXT", text) + fixture::Squeeze(text);
    Seed("binary2", "hostile.bny", BnyMember("../ESCAPE", "x", 0x04, 1) + BnyMember("/tmp/SQ", climbing, 0x04, 0));
    // The C API reads plain Binary II files as archives of their own.
    Seed("api", "three.bny", three);
    Seed("api", "runs.bny", runs);
}

// Archives inside envelopes, honest and hostile: a Binary II member whose
// length lies, a master header at the edge of the scanned 64 KiB, several
// candidate headers of which only the last has a good CRC, and files that
// must not be taken for envelopes.
void EnvelopeSeeds() {
    // A single stored README record as the archive to wrap.
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("README", Text())}});
    // The first 48 bytes, which DamagedSeeds also treats as coming before the first record;
    // flipping one bit of byte 6 keeps the look of a header but spoils its CRC.
    std::string bad_candidate = archive.substr(0, 48);
    bad_candidate[6] ^= 0x01;
    // 128-byte header: name length 5 at byte 1, the name at 2, and at 83 a 4-byte big-endian
    // length whose top two bytes are zero, so only sizes under 64 KiB are written correctly.
    std::string macbinary(128, '\0');
    macbinary[1] = 5;
    macbinary.replace(2, 5, "A.SHK");
    macbinary.replace(83, 4, std::string{0, 0, static_cast<char>(archive.size() >> 8), static_cast<char>(archive.size())});
    std::string padded = archive;
    // Padded to 128 bytes like a fork that follows its header.
    padded.resize((archive.size() + 127) / 128 * 128, '\0');
    const std::string bxy = BnyMember("A.SHK", archive, 0xE0, 0);
    std::string lying = bxy;
    // The member's length field becomes all ones, far past the real data.
    lying.replace(20, 3, Le(0xFFFFFF, 3));
    // A program with the archive behind it, as the one member (.bse); an
    // archive only in the second member; a header that looks like MacBinary
    // by chance, its fork lengths garbage.
    const std::string bse = BnyMember("A.BSE", std::string(3000, '\xEA') + archive, 0xE0, 0);
    // The archive is only in the second member; the first member's to_follow of 1 points on to it.
    const std::string second = BnyMember("README", "hello", 0x04, 1) + BnyMember("A.SHK", archive, 0xE0, 0);
    // A 128-byte block of 'G' with bytes 0, 1 and 74 set, followed by the archive and 640 filler
    // bytes.
    std::string carrier(128, 'G');
    carrier[0] = 0;
    carrier[1] = 7;
    carrier[74] = 0;
    carrier += archive + std::string(640, 'x');
    Seed("binary2", "second.bny", second);
    for (const char* target : kArchiveTargets) {
        Seed(target, "selfextracting.bse", bse);
        Seed(target, "second.bny", second);
        Seed(target, "carrier.bin", carrier);
        Seed(target, "wrapped.bxy", bxy);
        Seed(target, "lying.bxy", lying);
        Seed(target, "followed.bxy", BnyMember("A.SHK", archive, 0xE0, 1) + BnyMember("README", "hello", 0x04, 0));
        Seed(target, "macbinary.bin", macbinary + padded);
        Seed(target, "prefix.sea", std::string(32, 'P') + archive);
        // 65536 filler bytes put the archive's header exactly at the 64 KiB offset.
        Seed(target, "edge.sea", std::string(65536, 'S') + archive);
        // Two spoiled candidates at different distances come before the only good header.
        Seed(target, "candidates.sea", std::string(100, 'x') + bad_candidate + std::string(50, 'y') + bad_candidate +
                                           std::string(7, 'z') + archive);
    }
}

// Damaged archives for the salvaging reader: cut in a record's data, in its
// header and in a thread header, a record header that fails its CRC or its
// signature, garbage with false headers between records.
void DamagedSeeds() {
    const fixture::DamagedLayout layout = fixture::TenRecords();
    const std::vector<std::size_t>& at = layout.starts;
    // All three cuts fall inside the eighth record (index 7), at different depths from its start.
    const std::string cut_data = layout.bytes.substr(0, at[7] + 101 + 2000 + 1000);
    const std::string cut_header = layout.bytes.substr(0, at[7] + 30);
    const std::string cut_thread_header = layout.bytes.substr(0, at[7] + 64 + 5 + 20);
    // Short records keep the seeds within the fuzzer's usual input length.
    fixture::Archive small;
    for (int k = 0; k < 6; ++k) {
        small.records.push_back(fixture::StoredFile("R" + std::to_string(k), "data " + std::to_string(k)));
    }
    const std::string bytes = fixture::Build(small);
    // The first records begin after 48 bytes, so adding the sizes of records 0 and 1 gives the
    // offset of the third record.
    std::size_t third = 48;
    for (int k = 0; k < 2; ++k) third += fixture::BuildRecord(small.records[k]).size();
    std::string bad_crc = bytes;
    // One flipped bit at offset 22 of the third record spoils its CRC; bad_id instead overwrites
    // byte 3.
    bad_crc[third + 22] ^= 0x01;
    std::string bad_id = bytes;
    bad_id[third + 3] = 'X';
    std::string garbage = bytes;
    // False headers are inserted just before the third record, so records resume after the
    // garbage.
    garbage.insert(third, fixture::FalseHeaders());
    const std::pair<const char*, std::string> seeds[] = {
        {"cut-data.shk", cut_data},   {"cut-header.shk", cut_header},   {"cut-thread-header.shk", cut_thread_header},
        {"bad-crc.shk", bad_crc},     {"bad-id.shk", bad_id},           {"garbage.shk", garbage},
        {"cut-small.shk", bytes.substr(0, bytes.size() - 3)},
    };
    for (const char* target : kArchiveTargets) {
        for (const auto& [name, seed] : seeds) Seed(target, name, seed);
    }
}

// Sidecars: a sound one with a resource fork, one whose entry count lies,
// and one whose fork reaches past its end.
void SidecarSeeds() {
    tarlo::SidecarFacts facts;
    facts.real_name = "F";
    facts.file_type = 0xB3;
    facts.aux_type = 0xDB07;
    // Eight bytes of fork are appended, the same length as the 8 passed to LayOutSidecar.
    const std::string sound = tarlo::LayOutSidecar(facts, true, 8).bytes + "resource";
    Seed("sidecar", "sound", sound);
    std::string counted = sound;
    // Byte 25 is the low byte of the big-endian entry count, so the header now claims 40 entries.
    counted[25] = 40;
    Seed("sidecar", "count", counted);
    std::string past = sound;
    // Entries are 12 bytes from offset 26; byte 11 of the fifth entry is the low byte of its
    // big-endian length, now raised to 9.
    past[26 + 4 * 12 + 11] = 9;
    Seed("sidecar", "past", past);
}

// Disk images: the sample volumes in their orders and the other, and small
// volumes the fuzzer can change quickly, one with a chain that loops.
void VolumeSeeds() {
    const std::string prodos = fixture::SampleProdosVolume(280).Build();
    Seed("volume", "sample.po", prodos);
    // OtherOrder rearranges the same image into the other sector order.
    Seed("volume", "sample-prodos.do", fixture::OtherOrder(prodos));
    const std::string dos = fixture::SampleDos33Volume().Build();
    Seed("volume", "sample.do", dos);
    Seed("volume", "sample-dos.po", fixture::OtherOrder(dos));
    fixture::ProdosImageBuilder small(24, "SMALL");
    small.Add(fixture::ProdosFile{.path = "A", .data = Text().substr(0, 100), .file_type = 0x04});
    small.Add(fixture::ProdosFile{.path = "DIR/B", .data = AllBytes(), .resource = Runs().substr(0, 600)});
    // One byte of data with an eof of 200000, built sparse.
    small.Add(fixture::ProdosFile{.path = "DIR/C", .data = "c", .eof = 200000, .sparse = true});
    std::string image = small.Build();
    Seed("volume", "small.po", image);
    // Writes the root directory's key block number into the 2-byte field at offset 2 of DIR's key
    // block, so following DIR's chain leads back to the root.
    fixture::Poke(image, fixture::BlockAt(small.Where("DIR").key_block) + 2, small.Where("").key_block, 2);
    Seed("volume", "small-loop.po", image);
}

void CrlfSeeds() {
    // Bare CR, bare LF, CRLF, and CR/LF runs in mixed order.
    const std::string mixed = "one\rtwo\nthree\r\nfour\r\r\n\n\rfive";
    int index = 0;
    // 0x23 and 0x32 are the same two nibbles swapped, so both directions of a conversion pair are
    // seeded.
    for (int conventions : {0xFF, 0x10, 0x01, 0x23, 0x32, 0x02, 0x20}) {
        Seed("crlf", "seed" + std::to_string(index++),
             Le(conventions, 1) + Le(3, 1) + Le(4, 1) + Le(1, 1) + Le(9, 1) + mixed + Text());
    }
}

// Programs, text and pictures for the converters' targets.
void ExportSeeds() {
    const char* const kApplesoft[] = {
        "10 HOME: PRINT \"HELLO\": GOTO 10\n20 REM A: B\n30 DATA 1,\"A:B\",3: END\n",
        "10 FOR I = 1 TO 10: X = PEEK ( - 16384): NEXT\n63999 CALL - 936\n",
    };
    int index = 0;
    for (const char* listing : kApplesoft) {
        const std::string program = Str(fixture::TokenizeApplesoft(listing));
        // Each program is prefixed with the 2-byte value 0x0801.
        Seed("applesoft", "seed" + std::to_string(index), Le(0x0801, 2) + program);
        // Cut by dropping the last 5 bytes of the tokenized program.
        Seed("applesoft", "cut" + std::to_string(index), Le(0x0801, 2) + program.substr(0, program.size() - 5));
        // The second line points to itself.
        std::string looped = program;
        // The first two bytes are the link to line two as an address; subtracting 0x0801 gives its
        // offset, e.g. a link of 0x0815 gives offset 20.
        const std::size_t second = (static_cast<unsigned char>(program[0]) | static_cast<unsigned char>(program[1]) << 8) - 0x0801;
        // Line two's own link is set to its own address, 0x0801 + second, so it points to itself.
        looped.replace(second, 2, Le(0x0801 + second, 2));
        Seed("applesoft", "loop" + std::to_string(index++), Le(0, 2) + looped);
    }
    const std::string integer = Str(fixture::TokenizeIntegerBasic(
        "10 PRINT \"HI\": CALL -936\n20 FOR I=1 TO 10 STEP 2\n30 REM A LINE\n40 X= LEN( A$)+B12\n"));
    Seed("integer_basic", "seed", integer);
    // The same program with one extra zero byte after it; cut drops the last 2 bytes instead.
    Seed("integer_basic", "zero", integer + std::string(1, '\0'));
    Seed("integer_basic", "cut", integer.substr(0, integer.size() - 2));
    Seed("apple_text", "sequential", "\x01" + Text() + std::string(1, '\0') + "after");
    Seed("apple_text", "random", "\x00" + AllBytes());

    std::string screen;
    // 8192 bytes, with each 40-byte stretch shifting the pattern by one.
    for (int i = 0; i < 8192; ++i) screen.push_back(static_cast<char>((i * 37 + i / 40) & 0xFF));
    Seed("hires", "screen", "\x00" + screen);
    // 8 bytes short of the full 8192.
    Seed("hires", "short", "\x00" + screen.substr(0, 8184));
    Seed("hires", "grown", "\x01" + screen.substr(0, 300));
    Seed("hires", "empty", "\x00");

    std::string shr;
    // 32768 bytes of pattern, shifted by one every 160 bytes.
    for (int i = 0; i < 32768; ++i) shr.push_back(static_cast<char>((i * 13 + i / 160) & 0xFF));
    // Puts one byte for each of 200 values of y from 0x7D00: low nibble y % 16, with 0x20 on every
    // third y and 0x80 only at y = 7.
    for (int y = 0; y < 200; ++y) shr[0x7D00 + y] = static_cast<char>(y % 16 | (y % 3 == 0 ? 0x20 : 0) | (y == 7 ? 0x80 : 0));
    Seed("super_hires", "screen", "\x01" + shr);
    Seed("super_hires", "grown", "\x02" + shr.substr(0, 1000));
    // Packed: a literal run of each row's first 64 bytes, repeats for the rest.
    std::string packed;
    // Each 256-byte row becomes 64 literals (flag 0x3F), 16 copies of 4 bytes, 64 copies of 1
    // byte, and 4×16 copies of 1 byte; that is 74 packed bytes per row and 9472 in total.
    for (std::size_t at = 0; at < shr.size(); at += 256) {
        packed += Le(0x3F, 1) + shr.substr(at, 64);
        packed += Le(0x80 | 15, 1) + shr.substr(at + 64, 4);  // 4 bytes x 16
        packed += Le(0x40 | 63, 1) + shr.substr(at + 128, 1);  // 1 byte x 64
        packed += Le(0xC0 | 15, 1) + shr.substr(at + 192, 1);  // 1 byte x 64
    }
    Seed("super_hires", "packed", "\x00" + packed);
    // A trailing 0xFF flag asks for 4 × 64 more copies of 'x' beyond the screen.
    Seed("super_hires", "packed-long", "\x00" + packed + Le(0xFF, 1) + "x");
    // 2000 = 27 × 74 + 2, so the cut keeps a 0x3F flag with one literal; the pack_bytes target
    // ends kCutShort there.
    Seed("pack_bytes", "seed", Le(32768, 2) + packed.substr(0, 2000));
    // With a capacity of 100, the first 64 literals fit but the next 64-byte run would reach 128,
    // so the target ends kTooLong.
    Seed("pack_bytes", "small", Le(100, 2) + packed.substr(0, 300));
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with status 2 and writes nothing unless exactly one directory is given.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    out_dir = argv[1];
    NufxSeeds();
    LzwSeeds();
    CompressSeeds();
    SqueezeSeeds();
    Binary2Seeds();
    CrlfSeeds();
    VolumeSeeds();
    EnvelopeSeeds();
    SidecarSeeds();
    DamagedSeeds();
    ExportSeeds();
    return 0;
}
