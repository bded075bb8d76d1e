// Disk images for emulators under the key "image=": extraction into .po,
// .2mg and DOS-order .do files, adding from them with the suboption d, and
// the round trips between the two.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nufx/format.h"
#include "support/archive_bytes.h"
#include "support/disk_images.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunTarlo;

// The files of dir by name, with their contents.
std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        files[entry.path().filename().string()] = fixture::ReadFile(entry.path());
    }
    return files;
}

// Compares by name and length first, so that a failure does not print 800 KB.
void ExpectFiles(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
    std::vector<std::string> got_names, want_names;
    for (const auto& [name, bytes] : got) got_names.push_back(name + " " + std::to_string(bytes.size()));
    for (const auto& [name, bytes] : want) want_names.push_back(name + " " + std::to_string(bytes.size()));
    ASSERT_EQ(got_names, want_names);
    for (const auto& [name, bytes] : want) EXPECT_TRUE(got.at(name) == bytes) << name << " differs";
}

using fixture::DiskRecord;
using fixture::TarloTwoImgHeader;

class DiskImages : public ::testing::Test {
protected:
    fixture::RunResult Run(const std::vector<std::string>& args, const std::string& keys) {
        fs::create_directories(out_);
        return RunTarlo(args, {.cwd = out_, .tarloopt = keys});
    }
    std::string Archive(const std::vector<fixture::Record>& records) {
        return dir_.Write("A.SHK", fixture::Build({.records = records})).string();
    }

    fixture::TempDir dir_;
    fs::path out_ = dir_ / "out";
};

// Every method, every container: the DOS 3.3 floppy (stored in ProDOS
// order, as an archive holds it) and an 800 KB ProDOS volume.
TEST_F(DiskImages, ExtractsEveryMethodIntoEachContainer) {
    const std::string dos_po = fixture::OtherOrder(fixture::Dos33Image());
    const std::string big = fixture::ProdosImage(1600);
    const struct {
        const char* keys;
        std::map<std::string, std::string> files;
        const char* err;
    } containers[] = {
        {"image=po", {{"DOS33.po", dos_po}, {"BIG.po", big}}, ""},
        {"image=2mg", {{"DOS33.2mg", TarloTwoImgHeader(280) + dos_po}, {"BIG.2mg", TarloTwoImgHeader(1600) + big}}, ""},
        {"image=do,types", {{"DOS33.do", fixture::Dos33Image()}, {"BIG.po", big}},
         "Tarlo: 'BIG' (disk image) holds 1600 blocks, and only a disk of 280 has a DOS order; written in ProDOS "
         "order (.po)\n"},
    };
    for (tarlo::twobyt format = 0; format <= 5; ++format) {
        const std::string archive = Archive({DiskRecord("DOS33", dos_po, format), DiskRecord("BIG", big, format)});
        for (const auto& c : containers) {
            SCOPED_TRACE(std::string(c.keys) + ", method " + std::to_string(format));
            fs::remove_all(out_);
            const fixture::RunResult result = Run({"x", archive}, c.keys);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(result.status, 0);
            ExpectFiles(Files(out_), c.files);
        }
    }
}

// The progress line names the file written, for x and e alike; the
// suboption u copies the stored bytes as it always did.
TEST_F(DiskImages, ProgressNamesTheContainer) {
    const std::string image = fixture::ProdosImage(280);
    const std::string archive = Archive({DiskRecord("DIR/DISK", image, tarlo::kFormatStored)});
    const struct {
        const char* option;
        const char* keys;
        const char* out;
        const char* file;
    } cases[] = {
        {"x", "image=2mg", "Extracting 'DIR/DISK' (disk image)...(as DIR/DISK.2mg)...extracting...done.\n",
         "DIR/DISK.2mg"},
        {"e", "image=do", "Extracting 'DIR/DISK' (disk image)...(as DIR/DISK.do)...extracting...done.\n",
         "DIR/DISK.do"},
        {"x", "image=po", "Extracting 'DIR/DISK' (disk image)...(as DIR/DISK.po)...extracting...done.\n",
         "DIR/DISK.po"},
        {"xu", "image=2mg", "Extracting 'DIR/DISK' (disk image)...extracting...done.\n", "DIR/DISK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.keys);
        fs::remove_all(out_);
        const fixture::RunResult result = Run({c.option, archive}, c.keys);
        EXPECT_EQ(fixture::WithoutSpinner(result.out), c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(fs::exists(out_ / c.file));
    }
}

// A block size other than 512 is honoured in ProDOS order and refused for
// the containers that hold 512-byte blocks.
TEST_F(DiskImages, OtherBlockSizes) {
    const std::string image(4 * 256, 'q');
    fixture::Record record = DiskRecord("SMALL", image, tarlo::kFormatStored);
    record.storage_type = 256;
    record.extra_type = 4;
    const std::string archive = Archive({record, fixture::StoredFile("NEXT", "next")});
    const struct {
        const char* keys;
        std::map<std::string, std::string> files;
        const char* err;
        int status;
    } cases[] = {
        {"image=po", {{"SMALL.po", image}, {"NEXT", "next"}}, "", 0},
        {"image=2mg",
         {{"NEXT", "next"}},
         "Tarlo: 'SMALL' (disk image) has blocks of 256 bytes, and a .2mg file holds blocks of 512; not extracted\n",
         255},
        {"image=do",
         {{"NEXT", "next"}},
         "Tarlo: 'SMALL' (disk image) has blocks of 256 bytes, and a .do file holds blocks of 512; not extracted\n",
         255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(out_);
        const fixture::RunResult result = Run({"x", archive}, c.keys);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        ExpectFiles(Files(out_), c.files);
    }
}

// GS/ShrinkIt writes a thread_eof below an image's blocks while its stream
// holds every block, its thread_crc over all of them: an image is its blocks,
// whatever its thread_eof, for x in every container and for i.
TEST_F(DiskImages, ImagesAreTheirBlocksWhateverTheirThreadEof) {
    const std::string image = fixture::ProdosImage(40);
    for (tarlo::twobyt format = 0; format <= 5; ++format) {
        SCOPED_TRACE("method " + std::to_string(format));
        fixture::Record record = DiskRecord("WHOLE", image, format);
        record.threads[0].thread_eof = static_cast<tarlo::fourbyt>(image.size() * 5 / 8);  // as 518,144 of 819,200
        const std::string archive = Archive({record});
        const struct {
            const char* keys;
            std::map<std::string, std::string> files;
        } containers[] = {
            {"nonverbose", {{"WHOLE", image}}},
            {"nonverbose,image=po", {{"WHOLE.po", image}}},
            {"nonverbose,image=2mg", {{"WHOLE.2mg", TarloTwoImgHeader(40) + image}}},
        };
        for (const auto& c : containers) {
            SCOPED_TRACE(c.keys);
            fs::remove_all(out_);
            const fixture::RunResult result = Run({"x", archive}, c.keys);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            ExpectFiles(Files(out_), c.files);
        }
        const fixture::RunResult test = Run({"i", archive}, "nonverbose");
        EXPECT_EQ(test.err, "");
        EXPECT_EQ(test.status, 0);
    }
}

// An image whose data runs out before its blocks is damaged: it is written
// with zeros after what could be read, so that it keeps its size, and the
// report says so; i finds the same damage.
TEST_F(DiskImages, CutImagesArePaddedAndDamaged) {
    const std::string image = fixture::ProdosImage(40);
    fixture::Record stored = DiskRecord("STORED", image.substr(0, 700), tarlo::kFormatStored);
    stored.extra_type = 40;
    fixture::Record lzw2 = DiskRecord("LZW2", image, tarlo::kFormatLzw2);
    lzw2.threads[0].data.resize(lzw2.threads[0].data.size() / 2);
    const std::string head = "Tarlo: 'STORED' (disk image) is damaged: it expands to 700 bytes, not 20480";
    const std::string padded = "; the file written holds what could be read, padded with zeros to 20480 bytes\n";
    for (const char* keys : {"nonverbose", "nonverbose,image=2mg"}) {
        SCOPED_TRACE(keys);
        fs::remove_all(out_);
        const fixture::RunResult result = Run({"x", Archive({stored, lzw2})}, keys);
        // The LZW/2 stream ends inside a chunk: the chunks before it come
        // out, and the cut one with zeros where its codes are missing.
        const std::string lzw2_head = "Tarlo: 'LZW2' (disk image) is damaged: its compressed data ends early (";
        const std::size_t at = result.err.find(lzw2_head);
        ASSERT_NE(at, std::string::npos) << result.err;
        const std::size_t read = std::stoul(result.err.substr(at + lzw2_head.size()));
        ASSERT_GE(read, 4096u);
        ASSERT_LT(read, image.size());
        EXPECT_EQ(result.err, head + padded + "WARNING: CRC does not match...extract with V suboption to see filenames.\n" +
                                  lzw2_head + std::to_string(read) + " of its 20480 bytes)" + padded);
        EXPECT_EQ(result.status, 255);
        const bool two_img = std::string(keys).ends_with("2mg");
        const std::string header = two_img ? TarloTwoImgHeader(40) : "";
        const std::string suffix = two_img ? ".2mg" : "";
        const std::map<std::string, std::string> files = Files(out_);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_TRUE(files.at("STORED" + suffix) ==
                    header + image.substr(0, 700) + std::string(image.size() - 700, '\0'));
        const std::string& lzw2_out = files.at("LZW2" + suffix);
        EXPECT_EQ(lzw2_out.size(), header.size() + image.size());
        EXPECT_TRUE(lzw2_out.substr(0, header.size() + read - 4096) == header + image.substr(0, read - 4096));
        EXPECT_EQ(lzw2_out.find_first_not_of('\0', header.size() + read), std::string::npos);
    }
    const fixture::RunResult test = Run({"i", Archive({stored, lzw2})}, "nonverbose");
    EXPECT_EQ(test.err.substr(0, head.size() + 1), head + "\n");
    EXPECT_NE(test.err.find("'LZW2' (disk image) is damaged: its compressed data ends early"), std::string::npos);
    EXPECT_EQ(test.status, 255);
}

// Blocks × block size is counted in 64 bits: an image past the 4 GiB - 1
// bytes a thread can hold is refused as damaged, and nothing is written for
// it. Zeros the stream does not hold are written up to 32 MiB (the largest
// ProDOS volume) and no further, and the 2IMG header counts the blocks that
// were written.
TEST_F(DiskImages, HostileSizesAreBounded) {
    fixture::Record wraps = DiskRecord("WRAPS", std::string(512, 'w'), tarlo::kFormatStored);
    wraps.extra_type = 8388609;  // × 512 is 2^32 + 512
    fixture::Record most = DiskRecord("MOST", std::string(512, 'm'), tarlo::kFormatLzw2);
    most.extra_type = 0xFFFFFFFF;
    const std::string refused = Archive({wraps, most});
    const std::string words[] = {
        "Tarlo: 'WRAPS' (disk image) is damaged: its blocks come to 4294967808 bytes, past the 4294967295 a thread "
        "can hold",
        "Tarlo: 'MOST' (disk image) is damaged: its blocks come to 2199023255040 bytes, past the 4294967295 a thread "
        "can hold"};
    for (const char* keys : {"nonverbose", "nonverbose,image=2mg"}) {
        SCOPED_TRACE(keys);
        fs::remove_all(out_);
        const fixture::RunResult result = Run({"x", refused}, keys);
        EXPECT_EQ(result.err, words[0] + "; not extracted\n" + words[1] + "; not extracted\n");
        EXPECT_EQ(result.status, 255);
        ExpectFiles(Files(out_), {});
    }
    const fixture::RunResult test = Run({"i", refused}, "nonverbose");
    EXPECT_EQ(test.err, words[0] + "\n" + words[1] + "\n");
    EXPECT_EQ(test.status, 255);

    // 64 MiB of blocks holding 700 bytes: padded to 32 MiB.
    fixture::Record big = DiskRecord("BIG", std::string(700, 'b'), tarlo::kFormatStored);
    big.extra_type = 131072;
    fs::remove_all(out_);
    const fixture::RunResult result = Run({"x", Archive({big})}, "nonverbose,image=2mg");
    EXPECT_EQ(result.err,
              "Tarlo: 'BIG' (disk image) is damaged: it expands to 700 bytes, not 67108864; the file written holds "
              "what could be read, padded with zeros to 33554432 bytes\n");
    EXPECT_EQ(result.status, 255);
    const std::string header = TarloTwoImgHeader(65536);
    const std::map<std::string, std::string> files = Files(out_);
    ASSERT_EQ(files.size(), 1u);
    const std::string& got = files.at("BIG.2mg");
    EXPECT_EQ(got.size(), header.size() + (32u << 20));
    EXPECT_EQ(got.substr(0, header.size() + 700), header + std::string(700, 'b'));
    EXPECT_EQ(got.find_first_not_of('\0', header.size() + 700), std::string::npos);
}

// A disk image is not text: adding one with d and a translation, and
// extracting one with a translation, leave its bytes as they are, with the
// key lf or without it, as for a resource fork.
TEST_F(DiskImages, LineEndsAreNeverTranslated) {
    std::string image = fixture::ProdosImage(4);
    image.replace(600, 12, "a\r\nb\nc\r\rd\n\r!");
    for (const char* keys : {"nonverbose", "nonverbose,lf", "nonverbose,lf,image=po"}) {
        for (const char* word : {"adc0t0", "adc2t0", "adc5t0"}) {
            SCOPED_TRACE(std::string(word) + " " + keys);
            fs::remove(dir_ / "A.SHK");
            fs::remove_all(out_);
            dir_.Write("IMAGE.po", image);
            const fixture::RunResult added =
                RunTarlo({word, "A.SHK", "IMAGE.po"}, {.cwd = dir_.path(), .tarloopt = keys});
            EXPECT_EQ(added.err, "");
            EXPECT_EQ(added.status, 0);
            const fixture::RunResult extracted = Run({"x", (dir_ / "A.SHK").string()}, keys);
            EXPECT_EQ(extracted.err, "");
            ExpectFiles(Files(out_), {{"IMAGE.po", image}});
        }
        for (tarlo::twobyt format : {0, 2, 3, 5}) {
            SCOPED_TRACE(std::string("xt0 ") + keys + ", method " + std::to_string(format));
            fs::remove_all(out_);
            const fixture::RunResult extracted = Run({"xt0", Archive({DiskRecord("IMAGE", image, format)})}, keys);
            EXPECT_EQ(extracted.err, "");
            EXPECT_EQ(extracted.status, 0);
            ExpectFiles(Files(out_), {{std::string(keys).ends_with("po") ? "IMAGE.po" : "IMAGE", image}});
        }
    }
}

TEST_F(DiskImages, RefusesAnUnknownContainer) {
    const std::string archive = Archive({fixture::StoredFile("NEXT", "next")});
    for (const char* keys : {"image=dsk", "types,image=,lf", "image=PO"}) {
        SCOPED_TRACE(keys);
        fs::remove_all(out_);
        const fixture::RunResult result = Run({"x", archive}, keys);
        std::string value = std::string(keys).substr(std::string(keys).find("image=") + 6);
        value = value.substr(0, value.find(','));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Error with 'image=" + value + "' in TARLOOPT var: the formats are po, 2mg and do\n");
        EXPECT_EQ(result.status, 255);
        ExpectFiles(Files(out_), {});
    }
}

// The host files the tests add: what each container is read as.
struct Source {
    const char* file;
    std::string bytes;
    const char* stored_name;
    std::string blocks;  // the ProDOS-order image the record must hold
    tarlo::fourbyt file_sys_id;
};

std::vector<Source> Sources() {
    const std::string dos = fixture::Dos33Image();
    const std::string dos_po = fixture::OtherOrder(dos);
    const std::string prodos = fixture::ProdosImage(280);
    const std::string big = fixture::ProdosImage(1600);
    // A volume directory key block in ProDOS order (at block 2) and in DOS
    // order (block 2's first half is then DOS sector 11 of track 0).
    std::string both_orders = prodos;
    both_orders.replace(11 * 256, 8, prodos, 2 * 512, 8);
    return {
        {"DOS33.dsk", dos, "DOS33", dos_po, 2},
        {"Games.DO", dos, "Games", dos_po, 2},
        {"DOS33.po", dos_po, "DOS33", dos_po, 2},
        {"PRODOS.po", prodos, "PRODOS", prodos, 1},
        {"BIG.PO", big, "BIG", big, 1},
        {"F1.2mg", fixture::TwoImgFile(1, 1600, big), "F1", big, 1},
        {"F0.2mg", fixture::TwoImgFile(0, 0, dos), "F0", dos_po, 2},
        {"PRODOS.2mg", fixture::TwoImgFile(1, 280, prodos), "PRODOS", prodos, 1},
        // A header's data length of 0 in ProDOS order means blocks × 512.
        {"ZERO.2mg", fixture::TwoImgFile({.blocks = 200, .data = fixture::ProdosImage(200), .data_length = 0}), "ZERO",
         fixture::ProdosImage(200), 1},
        // A .dsk is in DOS order unless only ProDOS order shows a volume
        // directory at block 2; a .do is in DOS order whatever it holds.
        {"PRODOS.dsk", prodos, "PRODOS", prodos, 1},
        {"BOTH.dsk", both_orders, "BOTH", fixture::OtherOrder(both_orders), 1},
        {"PRODOS.do", prodos, "PRODOS", fixture::OtherOrder(prodos), 1},
        // Only a 140 KB floppy has a DOS order; anything else is stored as it is.
        {"LARGE.dsk", big, "LARGE", big, 1},
        {"PLAIN.img", fixture::ProdosImage(4), "PLAIN.img", fixture::ProdosImage(4), 1},
    };
}

// The one record of an archive added from source, as GS/ShrinkIt writes a
// disk image.
void ExpectDiskRecord(const std::string& archive, const Source& source) {
    const std::vector<fixture::RecordBytes> records = fixture::Records(archive);
    ASSERT_EQ(records.size(), 1u);
    const fixture::RecordBytes& record = records[0];
    EXPECT_EQ(record.name, source.stored_name);
    EXPECT_EQ(fixture::Le16(record.bytes, 8), 3u);                      // version_number
    EXPECT_EQ(fixture::Le16(record.bytes, 14), source.file_sys_id);     // file_sys_id
    EXPECT_EQ(fixture::Le32(record.bytes, 26), source.blocks.size() / 512);  // extra_type
    EXPECT_EQ(fixture::Le16(record.bytes, 30), 512u);                   // storage_type
    ASSERT_EQ(record.threads.size(), 1u);
    const std::string& thread = record.threads[0];
    EXPECT_EQ(fixture::Le16(thread, 0), tarlo::kClassData);
    EXPECT_EQ(fixture::Le16(thread, 4), tarlo::kKindDiskImage);
    EXPECT_EQ(fixture::Le16(thread, 6), fixture::ThreadCrc(source.blocks));
    EXPECT_EQ(fixture::Le32(thread, 8), source.blocks.size());
}

// Every container with every method: the record, and what x gives back in
// ProDOS order.
TEST_F(DiskImages, AddsFromEachContainer) {
    const struct {
        const char* option;
        const char* keys;
    } methods[] = {{"ad", "image=po"}, {"adc0", "image=2mg"}, {"adc1", "image=do"}, {"adc3", "image=po,lzw2"},
                   {"adc4", "image=po"}, {"adc5", "image=po"}, {"adu", "image=po"}};
    for (const Source& source : Sources()) {
        const fs::path host = dir_.Write(source.file, source.bytes);
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(source.file) + " " + method.option + " " + method.keys);
            fs::remove(dir_ / "A.SHK");
            fs::remove_all(out_);
            const fixture::RunResult added =
                RunTarlo({method.option, "A.SHK", source.file}, {.cwd = dir_.path(), .tarloopt = method.keys});
            EXPECT_EQ(added.err, "");
            EXPECT_EQ(added.status, 0);
            ExpectDiskRecord(dir_.Read("A.SHK"), source);
            const fixture::RunResult extracted = Run({"x", (dir_ / "A.SHK").string()}, "image=po");
            EXPECT_EQ(extracted.err, "");
            ExpectFiles(Files(out_), {{std::string(source.stored_name) + ".po", source.blocks}});
        }
        fs::remove(host);
    }
}

// What d cannot store under the key is refused, and the rest still added.
TEST_F(DiskImages, RefusesWhatHoldsNoBlocks) {
    std::string outside = fixture::TwoImgFile(1, 2, std::string(1024, 'b'));
    outside[29] = 0x08;  // data length 2048, past the file's end
    std::string short_header = fixture::TwoImgFile(1, 2, std::string(1024, 'b'));
    short_header[8] = 32;
    const std::string two_blocks(1024, 'b');
    std::string cut_comment = fixture::TwoImgFile({.blocks = 2, .data = two_blocks, .comment = "hello"});
    cut_comment.resize(cut_comment.size() - 1);
    std::string inside_header = fixture::TwoImgFile({.blocks = 2, .data = two_blocks, .creator_data = "TEST"});
    inside_header[40] = 10;
    inside_header[41] = 0;
    const struct {
        const char* file;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"NIB.2mg", fixture::TwoImgFile(2, 0, std::string(232960, '\x96')), "holds nibbles (2IMG format 2), not blocks"},
        {"ODD.po", std::string(1000, 'o'), "holds 1000 bytes, not a whole number of 512-byte blocks"},
        {"ODD.2mg", fixture::TwoImgFile(1, 1, std::string(700, 'o')),
         "holds 700 bytes, not a whole number of 512-byte blocks"},
        {"NOT.2mg", std::string(1024, 'n'), "is not a 2IMG file: no 2IMG header"},
        {"OUT.2mg", outside, "is not a 2IMG file: its 2IMG data (2048 bytes at 64) lies outside the file"},
        {"SHORT.2mg", short_header, "is not a 2IMG file: its 2IMG header size is 32, less than 64"},
        {"FMT9.2mg", fixture::TwoImgFile(9, 2, std::string(1024, 'b')), "has the unknown 2IMG format 9"},
        {"BIGDOS.2mg", fixture::TwoImgFile(0, 1600, fixture::ProdosImage(1600)),
         "holds 819200 bytes in DOS order, and only a 140 KB floppy (143,360 bytes) has one"},
        // The block count and the data length must agree (a DOS-order header may give no count).
        {"MANY.2mg", fixture::TwoImgFile(1, 65535, std::string(512, 'b')),
         "has a 2IMG header whose block count (65535) and data length (512 bytes) disagree"},
        {"FEWER.2mg", fixture::TwoImgFile(1, 1, std::string(1024, 'b')),
         "has a 2IMG header whose block count (1) and data length (1024 bytes) disagree"},
        {"DOSCOUNT.2mg", fixture::TwoImgFile(0, 100, fixture::Dos33Image()),
         "has a 2IMG header whose block count (100) and data length (143360 bytes) disagree"},
        {"EMPTY.2mg", fixture::TwoImgFile({.data = std::string(102400, 'e'), .data_length = 0}),
         "has a 2IMG header of no blocks and no data"},
        {"PAST.2mg", fixture::TwoImgFile({.blocks = 300, .data = std::string(102400, 'e'), .data_length = 0}),
         "is not a 2IMG file: its 2IMG data (153600 bytes at 64) lies outside the file"},
        {"CMT.2mg", cut_comment, "is not a 2IMG file: its 2IMG comment (5 bytes at 1088) lies outside the file"},
        {"CRD.2mg", inside_header, "is not a 2IMG file: its 2IMG creator data (4 bytes at 10) lies outside the file"},
    };
    const std::string good = fixture::ProdosImage(2);
    dir_.Write("GOOD.po", good);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(dir_ / "A.SHK");
        dir_.Write(c.file, c.bytes);
        const fixture::RunResult added =
            RunTarlo({"ad", "A.SHK", c.file, "GOOD.po"}, {.cwd = dir_.path(), .tarloopt = "image=2mg"});
        EXPECT_EQ(fixture::WithoutSpinner(added.out),
                  "Archive does not exist; creating archive file...\n"
                  "Adding '" + std::string(c.file).substr(0, std::string(c.file).find('.')) +
                      "' (data)...\n"
                      "Adding 'GOOD' (data)...shrinking...done.\n");
        EXPECT_EQ(added.err, std::string("Tarlo: '") + c.file + "' " + c.why + "; not added\n");
        EXPECT_EQ(added.status, 255);
        ExpectDiskRecord(dir_.Read("A.SHK"), {"GOOD.po", good, "GOOD", good, 1});
        fs::remove(dir_ / c.file);
    }
}

// m deletes a .2mg only when the record holds all that it did: a comment,
// creator data or flags keep the file, with a message and status 255.
TEST_F(DiskImages, MoveKeepsWhatTheRecordLacks) {
    const std::string image = fixture::ProdosImage(3);
    const struct {
        const char* file;
        fixture::TwoImgParts parts;
        const char* err;
    } cases[] = {
        {"PLAIN.2mg", {.blocks = 3, .data = image}, ""},
        {"NOTE.2mg", {.blocks = 3, .data = image, .comment = "A note"},
         "Tarlo: 'NOTE.2mg' holds its 2IMG comment, which was not stored; not deleted\n"},
        {"OWN.2mg", {.blocks = 3, .data = image, .creator_data = "data"},
         "Tarlo: 'OWN.2mg' holds its 2IMG creator data, which was not stored; not deleted\n"},
        {"LOCKED.2mg", {.blocks = 3, .data = image, .flags = 0x80000000},
         "Tarlo: 'LOCKED.2mg' holds its 2IMG flags, which were not stored; not deleted\n"},
        {"ALL.2mg", {.blocks = 3, .data = image, .comment = "A note", .creator_data = "data", .flags = 0x1FE},
         "Tarlo: 'ALL.2mg' holds its 2IMG comment, creator data and flags, which were not stored; not deleted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(dir_ / "A.SHK");
        dir_.Write(c.file, fixture::TwoImgFile(c.parts));
        const fixture::RunResult moved =
            RunTarlo({"md", "A.SHK", c.file}, {.cwd = dir_.path(), .tarloopt = "image=2mg,nonverbose"});
        EXPECT_EQ(moved.err, c.err);
        EXPECT_EQ(moved.status, *c.err ? 255 : 0);
        EXPECT_EQ(fs::exists(dir_ / c.file), *c.err != '\0');
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).find('.'));
        ExpectDiskRecord(dir_.Read("A.SHK"), {c.file, "", stem.c_str(), image, 1});
        fs::remove(dir_ / c.file);
    }
}

// GAMES.po, GAMES.2mg and GAMES.dsk would all be stored as GAMES: a run
// refuses all but the first, and u and f replace a record only from a file
// that no other file beside it could have given that name.
TEST_F(DiskImages, ContainersOfOneNameCollide) {
    const std::string prodos = fixture::ProdosImage(280);
    const std::string big = fixture::ProdosImage(1600);
    dir_.Write("GAMES.po", prodos);
    dir_.Write("GAMES.2mg", fixture::TwoImgFile(1, 1600, big));
    dir_.Write("games.DSK", fixture::Dos33Image());
    const fixture::RunOptions in_dir{.cwd = dir_.path(), .tarloopt = "image=po,nonverbose"};
    const fixture::RunResult added = RunTarlo({"ad", "A.SHK", "GAMES.po", "GAMES.2mg", "games.DSK"}, in_dir);
    EXPECT_EQ(added.err,
              "Tarlo: 'GAMES.2mg' would be stored as 'GAMES', as 'GAMES.po' is; not added\n"
              "Tarlo: 'games.DSK' would be stored as 'games', as 'GAMES.po' is; not added\n");
    EXPECT_EQ(added.status, 255);
    ExpectDiskRecord(dir_.Read("A.SHK"), {"GAMES.po", prodos, "GAMES", prodos, 1});

    // The newer .2mg does not replace the record the .po may have given.
    const std::string before = dir_.Read("A.SHK");
    fixture::SetMtime(dir_ / "GAMES.2mg", std::time(nullptr) + 3600);
    for (const char* option : {"ud", "fd"}) {
        SCOPED_TRACE(option);
        const fixture::RunResult updated = RunTarlo({option, "A.SHK", "GAMES.2mg"}, in_dir);
        EXPECT_EQ(updated.err,
                  "Tarlo: 'GAMES.2mg' would replace 'GAMES', which 'GAMES.po' beside it may have given; not added\n");
        EXPECT_EQ(updated.status, 255);
        EXPECT_TRUE(dir_.Read("A.SHK") == before);
    }

    // Alone of its name, it does.
    fs::remove(dir_ / "GAMES.po");
    fs::remove(dir_ / "games.DSK");
    const fixture::RunResult updated = RunTarlo({"ud", "A.SHK", "GAMES.2mg"}, in_dir);
    EXPECT_EQ(updated.err, "");
    EXPECT_EQ(updated.status, 0);
    ExpectDiskRecord(dir_.Read("A.SHK"), {"GAMES.2mg", "", "GAMES", big, 1});
}

// Without the key d stores the file as it always did: its whole length, the
// name as given, and a block count that drops a part block.
TEST_F(DiskImages, WithoutTheKeyAddsAsBefore) {
    dir_.Write("DOS33.dsk", fixture::Dos33Image());
    dir_.Write("ODD.2mg", std::string(1000, 'o'));
    const fixture::RunResult added = RunTarlo({"adu", "A.SHK", "DOS33.dsk", "ODD.2mg"}, {.cwd = dir_.path()});
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(added.status, 0);
    const std::vector<fixture::RecordBytes> records = fixture::Records(dir_.Read("A.SHK"));
    ASSERT_EQ(records.size(), 2u);
    const struct {
        const char* name;
        std::string data;
        tarlo::fourbyt blocks;
    } expected[] = {{"DOS33.dsk", fixture::Dos33Image(), 280}, {"ODD.2mg", std::string(1000, 'o'), 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(records[i].name, expected[i].name);
        EXPECT_EQ(fixture::Le16(records[i].bytes, 8), 0u);
        EXPECT_EQ(fixture::Le16(records[i].bytes, 14), 1u);
        EXPECT_EQ(fixture::Le32(records[i].bytes, 26), expected[i].blocks);
        EXPECT_EQ(fixture::Le16(records[i].bytes, 30), 0u);
        EXPECT_EQ(fixture::Le16(records[i].threads[0], 4), tarlo::kKindDiskImage);
        EXPECT_TRUE(records[i].data == expected[i].data);
    }
}

// An emulator's image goes into an archive and comes back as it was.
TEST_F(DiskImages, RoundTrips) {
    const std::string dos = fixture::Dos33Image();
    const std::string prodos = fixture::ProdosImage(1600);
    const std::string two_img = fixture::TwoImgFile(1, 1600, prodos);
    std::string two_img_back = two_img;
    two_img_back.replace(4, 4, "TRLO");  // only the creator differs
    const struct {
        const char* file;
        std::string bytes;
        const char* keys;
        const char* out_file;
        std::string out_bytes;
    } cases[] = {
        {"DISK.dsk", dos, "image=do", "DISK.do", dos},
        {"DISK.do", dos, "image=do", "DISK.do", dos},
        {"DISK.po", prodos, "image=po", "DISK.po", prodos},
        {"DISK.2mg", two_img, "image=2mg", "DISK.2mg", two_img_back},
        // DOS order in, ProDOS order out.
        {"DISK.dsk", dos, "image=po", "DISK.po", fixture::OtherOrder(dos)},
        {"DISK.2mg", fixture::TwoImgFile(0, 0, dos), "image=2mg", "DISK.2mg",
         TarloTwoImgHeader(280) + fixture::OtherOrder(dos)},
        {"DISK.2mg", fixture::TwoImgFile(0, 0, dos), "image=do", "DISK.do", dos},
    };
    for (const char* option : {"ad", "adc3"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(option) + " " + c.file + " " + c.keys);
            fs::remove(dir_ / "A.SHK");
            fs::remove_all(out_);
            dir_.Write(c.file, c.bytes);
            const std::string keys = std::string(c.keys) + ",lzw2,nonverbose";
            const fixture::RunResult added = RunTarlo({option, "A.SHK", c.file}, {.cwd = dir_.path(), .tarloopt = keys});
            EXPECT_EQ(added.err, "");
            EXPECT_EQ(added.status, 0);
            fs::remove(dir_ / c.file);
            const fixture::RunResult extracted = Run({"x", (dir_ / "A.SHK").string()}, keys);
            EXPECT_EQ(extracted.err, "");
            EXPECT_EQ(extracted.status, 0);
            ExpectFiles(Files(out_), {{c.out_file, c.out_bytes}});
        }
    }
}

}  // namespace
