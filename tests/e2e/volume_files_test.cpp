// The files inside disk images under the key "files": listed, tested,
// extracted and printed from disk-image records of every method and from
// image files of every container, with the keys that shape host files; and
// hostile volumes told by record, volume and path, the rest read, nothing
// written outside the target.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/memory_stream.h"
#include "nufx/format.h"
#include "support/disk_images.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/packed_threads.h"
#include "support/run_helpers.h"
#include "support/run_tarlo.h"
#include "support/sample_volumes.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace {

namespace fs = std::filesystem;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;
using tarlo::twobyt;
using Files = std::map<std::string, std::string>;

// A disk-image record of image packed as GS/ShrinkIt packs disks, or with format.
fixture::Record DiskRecord(const std::string& name, const std::string& image, twobyt format = tarlo::kFormatLzw1) {
    // Passes straight through to the fixture; the default makes a record packed with LZW/1 unless
    // a caller names another format, such as kFormatLzw2, kFormatSqueeze or kFormatStored.
    return fixture::DiskRecord(name, image, format);
}

// Builds the archive's bytes from the records alone, in the order given, and leaves every other
// build option at its default.
std::string Archive(const std::vector<fixture::Record>& records) { return fixture::Build({.records = records}); }

// Every file below dir by its path from dir, with its bytes; every
// directory as its path and '/'.
Files FilesBelow(const fs::path& dir) {
    Files files;
    // A missing directory yields an empty map rather than an exception from the iterator, so a run
    // that wrote nothing compares as empty.
    if (!fs::exists(dir)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        // Keys are relative to dir, so they carry the same "TOP/..." form that ExpectedTree
        // produces; the std::map keeps them sorted, so comparisons do not depend on directory
        // iteration order.
        const std::string path = fs::relative(entry.path(), dir).string();
        if (entry.is_directory()) {
            // The trailing '/' keeps an empty directory visible and keeps it from matching a file
            // of the same name.
            files[path + "/"] = "";
        } else {
            files[path] = fixture::ReadFile(entry.path());
        }
    }
    return files;
}

// By name and length first, so that a failure does not print a volume.
void ExpectFiles(const Files& got, const Files& want) {
    // Each side becomes "name size" strings, e.g. "SAMPLE/ReadMe 230"; both maps are sorted, so
    // the two vectors line up entry by entry.
    std::vector<std::string> got_names, want_names;
    for (const auto& [name, bytes] : got) got_names.push_back(name + " " + std::to_string(bytes.size()));
    for (const auto& [name, bytes] : want) want_names.push_back(name + " " + std::to_string(bytes.size()));
    // ASSERT stops here on any missing, extra or resized entry, so the byte check below only runs
    // once the names are known to match and at() cannot throw.
    ASSERT_EQ(got_names, want_names);
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch reports only the name and not the
    // whole contents.
    for (const auto& [name, bytes] : want) EXPECT_TRUE(got.at(name) == bytes) << name << " differs";
}

// What x --files leaves of a volume (in ProDOS order) under top, with
// longnames: every directory, and every file's data fork as the volume
// layer reads it.
Files ExpectedTree(const std::string& image, const std::string& top) {
    // The expectation comes from the library's volume layer reading the image directly, not from
    // the command line, so the two paths are checked against each other.
    tarlo::MemorySource source(image.data(), image.size());
    // Callers always pass blocks in ProDOS order; DOS 3.3 images are converted with OtherOrder
    // before they get here.
    const tarlo::Volume volume = tarlo::OpenVolume(source, tarlo::SectorOrder::kProdos);
    // An unread volume would leave the expectation holding only the top directory, which would
    // make any comparison against it meaningless.
    EXPECT_NE(volume.fs, tarlo::FileSystem::kUnknown);
    // The record's own directory is expected even if the volume has no entries.
    Files files{{top + "/", ""}};
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        const tarlo::VolumeEntry& entry = volume.entries[i];
        // A directory contributes only its "path/" key with empty bytes, the same form FilesBelow
        // gives it; it has no fork to read.
        if (entry.is_directory) {
            files[top + "/" + entry.path + "/"] = "";
            continue;
        }
        std::vector<tarlo::onebyt> bytes;
        tarlo::MemorySink sink(bytes);
        // The entry's index, not its path, selects the fork; a damaged read here would mean the
        // expectation itself was wrong.
        EXPECT_FALSE(tarlo::ReadFork(volume, i, tarlo::Fork::kData, sink).damaged()) << entry.path;
        files[top + "/" + entry.path] = std::string(bytes.begin(), bytes.end());
    }
    return files;
}

// The sample volumes, in ProDOS order as an archive holds them.
const std::string& SampleProdos() {
    // Built once per process and returned by reference, so cases that hold a const std::string& to
    // it stay valid.
    static const std::string image = fixture::SampleProdosVolume(280).Build();
    return image;
}
const std::string& SampleDos() {
    // The DOS 3.3 builder produces DOS order (see dos_order below); OtherOrder converts it to the
    // ProDOS order that disk-image records hold.
    static const std::string image = fixture::OtherOrder(fixture::SampleDos33Volume().Build());
    return image;
}

// Each test gets its own TempDir; inputs go straight into it, and tarlo runs in the out
// subdirectory.
class VolumeFiles : public ::testing::Test {
protected:
    // Runs tarlo in out_ (made fresh) with the given keys.
    RunResult Run(const std::vector<std::string>& args, const std::string& keys = "nonverbose") {
        // Wiping and recreating out_ before every run means FilesBelow(out_) sees only what this
        // run wrote.
        fs::remove_all(out_);
        fs::create_directories(out_);
        // Running with out_ as the working directory makes x write its files there; keys reach
        // tarlo through its option string.
        return RunTarlo(args, {.cwd = out_, .tarloopt = keys});
    }
    // Inputs are written to dir_, not out_, so Run's wipe never removes them; the returned string
    // is the full path.
    std::string Write(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes).string(); }

    TempDir dir_;
    // Initialised from dir_, so dir_ must stay declared above it.
    fs::path out_ = dir_ / "out";
};

TEST_F(VolumeFiles, ListsEachFileAfterItsRecord) {
    const std::string archive =
        Write("A.SHK", Archive({fixture::StoredFile("NOTE", "note\r"), DiskRecord("SAMPLE", SampleProdos()),
                                DiskRecord("DOS", SampleDos(), tarlo::kFormatLzw2)}));
    // Plain listing: each volume's paths follow their record, in the volume's own directory order
    // rather than sorted, and directories end in '/'; D1 through D12 nest twelve levels deep.
    const RunResult plain = Run({"--files", "t", archive});
    EXPECT_EQ(plain.out,
              "NOTE\n"
              "SAMPLE\n"
              "SAMPLE/Games/\n"
              "SAMPLE/Games/Arcade/\n"
              "SAMPLE/Games/Arcade/PacMan\n"
              "SAMPLE/Games/Arcade/Scores\n"
              "SAMPLE/Games/CHESS\n"
              "SAMPLE/ReadMe\n"
              "SAMPLE/EMPTY\n"
              "SAMPLE/PROGRAM\n"
              "SAMPLE/LOCKED.TXT\n"
              "SAMPLE/SPARSE\n"
              "SAMPLE/SPARSE.TREE\n"
              "SAMPLE/TAIL\n"
              "SAMPLE/Letters\n"
              "SAMPLE/D1/\n"
              "SAMPLE/D1/D2/\n"
              "SAMPLE/D1/D2/D3/\n"
              "SAMPLE/D1/D2/D3/D4/\n"
              "SAMPLE/D1/D2/D3/D4/D5/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/D7/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/D7/D8/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/D7/D8/D9/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/\n"
              "SAMPLE/D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/DEEP\n"
              "DOS\n"
              "DOS/HELLO\n"
              "DOS/INTEGER PROGRAM\n"
              "DOS/NOTES\n"
              "DOS/RANDOM FILE\n"
              "DOS/PICTURE\n"
              "DOS/LONG CHAIN\n"
              "DOS/S FILE\n"
              "DOS/RELOCATABLE\n"
              "DOS/NEW A\n"
              "DOS/NEW B\n");
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);

    // The verbose listing starts with archive header lines, so only the text after the column
    // heading is compared.
    const RunResult verbose = Run({"--files", "v", archive});
    const std::string head =
        "Name                  Kind  Typ  Auxtyp Archived         Fmat Size Un-Length\n"
        "-----------------------------------------------------------------------------\n";
    // Names are cut to 21 columns, which is why the deep D-paths all show the same prefix; a
    // leading '+' marks the locked entries, LOCKED.TXT and PICTURE.
    const std::size_t at = verbose.out.find(head);
    ASSERT_NE(at, std::string::npos) << verbose.out;
    EXPECT_EQ(verbose.out.substr(at + head.size()),
              " NOTE                  File  TXT  $0000     [No Date]     unc  100%        5\n"
              " SAMPLE                Disk  ---  140k      [No Date]     shk  10%    143360\n"
              " SAMPLE/Games/         Dir   DIR  $0000  04-Mar-102  05:06  ---  ---       512\n"
              " SAMPLE/Games/Arcade/  Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/Games/Arcade/P File  SYS  $2000     [No Date]     ---  ---      1200\n"
              " SAMPLE/Games/Arcade/S File  BIN  $0000     [No Date]     ---  ---         0\n"
              " SAMPLE/Games/CHESS    File  BIN  $0000     [No Date]     ---  ---       513\n"
              " SAMPLE/ReadMe         File  TXT  $0000  29-Feb-124  12:00  ---  ---       230\n"
              " SAMPLE/EMPTY          File  NON  $0000     [No Date]     ---  ---         0\n"
              " SAMPLE/PROGRAM        File  BIN  $2000  31-Dec-88  23:59  ---  ---      5000\n"
              "+SAMPLE/LOCKED.TXT     File  TXT  $0000     [No Date]     ---  ---        69\n"
              " SAMPLE/SPARSE         File  BIN  $0000     [No Date]     ---  ---      2748\n"
              " SAMPLE/SPARSE.TREE    File  BIN  $0000     [No Date]     ---  ---    300100\n"
              " SAMPLE/TAIL           File  BIN  $0000     [No Date]     ---  ---     70000\n"
              " SAMPLE/Letters        File  S16  $DB07  13-Sep-91  08:15  ---  ---       950\n"
              " SAMPLE/D1/            Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/         Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/      Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/   Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 Dir   DIR  $0000     [No Date]     ---  ---       512\n"
              " SAMPLE/D1/D2/D3/D4/D5 File  TXT  $0000     [No Date]     ---  ---        14\n"
              " DOS                   Disk  ---  140k      [No Date]     sh2  36%    143360\n"
              " DOS/HELLO             File  BAS  $0801     [No Date]     ---  ---       300\n"
              " DOS/INTEGER PROGRAM   File  INT  $0000     [No Date]     ---  ---       700\n"
              " DOS/NOTES             File  TXT  $0000     [No Date]     ---  ---       710\n"
              " DOS/RANDOM FILE       File  TXT  $0000     [No Date]     ---  ---      1024\n"
              "+DOS/PICTURE           File  BIN  $2000     [No Date]     ---  ---      8192\n"
              " DOS/LONG CHAIN        File  BIN  $0803     [No Date]     ---  ---     40000\n"
              " DOS/S FILE            File  $F2  $0000     [No Date]     ---  ---       768\n"
              " DOS/RELOCATABLE       File  REL  $0000     [No Date]     ---  ---       512\n"
              " DOS/NEW A             File  BIN  $0000     [No Date]     ---  ---       256\n"
              " DOS/NEW B             File  BIN  $0000     [No Date]     ---  ---       256\n");
    EXPECT_EQ(verbose.err, "");
    EXPECT_EQ(verbose.status, 0);

    // Without the key, the records alone; ta and tz list only the records.
    const RunResult without = Run({"t", archive});
    EXPECT_EQ(without.out, "NOTE\nSAMPLE\nDOS\n");
    // Each of these words must give byte-identical output with and without --files.
    for (const char* word : {"ta", "tz"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(Run({"--files", word, archive}).out, Run({word, archive}).out);
    }
}


// The volume's object and one for each file and directory, under the keys
// scripts rely on; an image of no file system read has a volume of none.
TEST_F(VolumeFiles, JsonListsTheVolumeAndItsFiles) {
    // 280 blocks of 512 bytes, 143360 bytes, none of them set, so no file system can be found in
    // it.
    const std::string zeros(280 * 512, '\0');
    const std::string archive = Write("A.SHK", Archive({DiskRecord("SAMPLE", SampleProdos()),
                                                       DiskRecord("DOS", SampleDos()), DiskRecord("ZERO", zeros)}));
    const RunResult result = Run({"--files", "--json", "t", archive});
    // The unreadable image is noted on stderr but does not fail the run.
    EXPECT_EQ(result.err, "Tarlo: 'ZERO' (disk image) holds no ProDOS or DOS 3.3 volume\n");
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines;
    // Splits stdout on '\n'; output ending in a newline adds no empty final line, because the loop
    // ends once at reaches the size.
    for (std::size_t at = 0; at < result.out.size();) {
        const std::size_t end = result.out.find('\n', at);
        lines.push_back(result.out.substr(at, end - at));
        at = end + 1;
    }
    // The archive, then each record followed by its volume and its 26, 10
    // and no entries.
    ASSERT_EQ(lines.size(), 1u + (2 + 26) + (2 + 10) + 2);
    const std::string wanted[] = {
        R"({"type":"volume","record":0,"fs":"prodos","name":"SAMPLE","blocks":280,"free_blocks":210,"files":26,)"
        R"("not_read":null,"problems":[]})",
        R"({"type":"file","record":0,"path":"Games","file_type":15,"file_type_name":"DIR","aux_type":0,"access":195,)"
        R"("eof":512,"resource_eof":null,"created":"2001-05-06T07:08:00","modified":"2002-03-04T05:06:00",)"
        R"("storage":"directory","name":"Games","name_hex":"47414d4553","directory":true,"locked":false,)"
        R"("blocks_used":1,"damaged":false})",
        R"({"type":"file","record":0,"path":"ReadMe","file_type":4,"file_type_name":"TXT","aux_type":0,"access":195,)"
        R"("eof":230,"resource_eof":null,"created":"1993-01-15T14:05:00","modified":"2024-02-29T12:00:00",)"
        R"("storage":"seedling","name":"ReadMe","name_hex":"524541444d45","directory":false,"locked":false,)"
        R"("blocks_used":1,"damaged":false})",
        R"({"type":"file","record":0,"path":"SPARSE.TREE","file_type":6,"file_type_name":"BIN","aux_type":0,)"
        R"("access":227,"eof":300100,"resource_eof":null,"created":null,"modified":null,"storage":"tree",)"
        R"("name":"SPARSE.TREE","name_hex":"5350415253452e54524545","directory":false,"locked":false,)"
        R"("blocks_used":7,"damaged":false})",
        R"({"type":"file","record":0,"path":"Letters","file_type":179,"file_type_name":"S16","aux_type":56071,)"
        R"("access":227,"eof":950,"resource_eof":3000,"created":null,"modified":"1991-09-13T08:15:00",)"
        R"("storage":"extended","name":"Letters","name_hex":"4c455454455253","directory":false,"locked":false,)"
        R"("blocks_used":11,"damaged":false})",
        R"({"type":"volume","record":1,"fs":"dos33","name":"DOS 3.3 volume 254","blocks":280,"free_blocks":139,)"
        R"("files":10,"not_read":null,"problems":[]})",
        R"({"type":"file","record":1,"path":"PICTURE","file_type":6,"file_type_name":"BIN","aux_type":8192,)"
        R"("access":1,"eof":8192,"resource_eof":null,"created":null,"modified":null,"storage":"dos33",)"
        R"("name":"PICTURE","name_hex":"d0c9c3d4d5d2c5a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0",)"
        R"("directory":false,"locked":true,"blocks_used":34,"damaged":false})",
        R"({"type":"volume","record":2,"fs":null,"name":null,"blocks":280,"free_blocks":null,"files":0,)"
        R"("not_read":"holds no ProDOS or DOS 3.3 volume","problems":[]})",
    };
    // The selected lines are checked by presence, not position, so the order of the other lines is
    // left free.
    for (const std::string& line : wanted) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // The volume object of record 2, which has no entries, must be the final line.
    EXPECT_EQ(lines.back(), wanted[std::size(wanted) - 1]);
}

// Every container an image file comes in, read on its own by its name or
// its content, and added with ad under image=: the same tree, named after
// the file without its extension.
TEST_F(VolumeFiles, ExtractsImageFilesAndTheirRecords) {
    const std::string prodos = SampleProdos();
    const std::string dos_order = fixture::SampleDos33Volume().Build();
    // Printed once for each resource fork left unwritten without the types or appledouble keys:
    // twice for the sample ProDOS volume, never for the DOS 3.3 volume.
    const std::string found = "Found resource_fork (not extracted)\n";
    const struct {
        const char* file;
        std::string bytes;
        // The expectation is always built from ProDOS-order blocks, whichever order the file is
        // written in.
        const std::string& blocks;  // in ProDOS order
        std::string out;
    } cases[] = {
        {"SAMPLE.po", prodos, SampleProdos(), found + found},
        {"SAMPLE.do", fixture::OtherOrder(prodos), SampleProdos(), found + found},
        {"SAMPLE.dsk", prodos, SampleProdos(), found + found},
        {"SAMPLE.hdv", prodos, SampleProdos(), found + found},
        {"SAMPLE.2mg", fixture::TwoImgFile(1, 280, prodos), SampleProdos(), found + found},
        {"SAMPLE", prodos, SampleProdos(), found + found},
        {"DOS.do", dos_order, SampleDos(), ""},
        {"DOS.dsk", dos_order, SampleDos(), ""},
        {"DOS.po", SampleDos(), SampleDos(), ""},
        {"DOS.2mg", fixture::TwoImgFile(0, 0, dos_order), SampleDos(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = Write(c.file, c.bytes);
        // The top directory is the file's name up to its first '.', e.g. "SAMPLE.2mg" gives
        // "SAMPLE"; a name without a dot, such as "SAMPLE", is used whole because find returns
        // npos.
        const std::string top = std::string(c.file).substr(0, std::string(c.file).find('.'));
        const Files tree = ExpectedTree(c.blocks, top);
        RunResult result = Run({"--files", "x", file}, "nonverbose,longnames");
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        ExpectFiles(FilesBelow(out_), tree);

        // Removing the archive makes ad create a new one each time, rather than adding to the
        // previous case's.
        fs::remove(dir_ / "A.SHK");
        // ad runs in dir_ with the relative name, so the record is named after c.file exactly as
        // given.
        result = RunTarlo({"ad", "A.SHK", c.file}, {.cwd = dir_.path(), .tarloopt = "nonverbose,image=po"});
        ASSERT_EQ(result.status, 0) << result.err;
        result = Run({"--files", "x", (dir_ / "A.SHK").string()}, "nonverbose,longnames");
        // Reading through an archive adds progress marks, which WithoutSpinner strips before the
        // comparison.
        EXPECT_EQ(fixture::WithoutSpinner(result.out), c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        ExpectFiles(FilesBelow(out_), tree);
        // Removing the input leaves dir_ holding only the archive before the next case writes its
        // own file.
        fs::remove(file);
    }
}

// Each method, added with ad under image= (SQueeze, which adding never
// writes, built here) and expanded into memory for the volume.
TEST_F(VolumeFiles, ExtractsRecordsOfEveryMethod) {
    for (const auto& [name, blocks] : {std::pair<std::string, std::string>{"SAMPLE", SampleProdos()},
                                       std::pair<std::string, std::string>{"DOS", SampleDos()}}) {
        const Files tree = ExpectedTree(blocks, name);
        Write(name + ".po", blocks);
        // The digit after "adc" selects the compression method; the adc1 case does not run tarlo,
        // because adding never writes SQueeze.
        for (const char* word : {"adc0", "adc1", "adc2", "adc3", "adc4", "adc5"}) {
            SCOPED_TRACE(name + " " + word);
            fs::remove(dir_ / "A.SHK");
            if (std::string(word) == "adc1") {
                // The fixture writes the SQueeze record itself in place of the ad call.
                Write("A.SHK", Archive({DiskRecord(name, blocks, tarlo::kFormatSqueeze)}));
            } else {
                const RunResult added =
                    RunTarlo({word, "A.SHK", name + ".po"}, {.cwd = dir_.path(), .tarloopt = "nonverbose,image=po,lzw2"});
                ASSERT_EQ(added.status, 0) << added.err;
            }
            const RunResult result = Run({"--files", "x", (dir_ / "A.SHK").string()}, "nonverbose,longnames");
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            ExpectFiles(FilesBelow(out_), tree);
        }
    }
}

// 800 KB in an archive, and the largest ProDOS volume, 32 MB, on its own.
TEST_F(VolumeFiles, ExtractsLargeVolumes) {
    // 1600 blocks of 512 bytes is 819200 bytes, an 800 KB disk; it is stored in an archive.
    const std::string big = fixture::SampleProdosVolume(1600).Build();
    // 65535 blocks, the most a 16-bit block number reaches, is 33553920 bytes; this image is
    // written as a standalone .hdv file.
    const std::string largest = fixture::SampleProdosVolume(65535).Build();
    ASSERT_EQ(largest.size(), 65535u * 512);
    const std::string archive = Write("A.SHK", Archive({DiskRecord("BIG", big)}));
    const std::string image = Write("LARGEST.hdv", largest);
    // The tuple holds references, so the 32 MB image is not copied for each loop step.
    for (const auto& [file, blocks, top] : {std::tuple<std::string, const std::string&, std::string>{archive, big, "BIG"},
                                            {image, largest, "LARGEST"}}) {
        SCOPED_TRACE(top);
        const RunResult result = Run({"--files", "x", file}, "nonverbose,longnames");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        ExpectFiles(FilesBelow(out_), ExpectedTree(blocks, top));
    }
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits;
    // if stat fails, the zeroed struct gives 0 after the reported failure.
    return status.st_mode & 07777;
}

std::time_t MtimeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // A failed stat is reported, and the zeroed struct then yields 0.
    return status.st_mtime;
}

// The sample's file at path: its data and resource fork as added.
fixture::ProdosFile SampleFile(const std::string& path) {
    // Searches the same file list used to build the 280-block sample, so data and resource forks
    // match what the image holds.
    for (const fixture::ProdosFile& file : fixture::SampleProdosFiles(280)) {
        if (file.path == path) return file;
    }
    // An unknown path is reported and an empty file returned, so the caller's checks still run and
    // fail on their own.
    ADD_FAILURE() << path;
    return {};
}

// Forks, types, dates and access go to the host as an archive member's do,
// under the same keys: the resource fork beside the file with types, in
// its sidecar with appledouble; the date with either; a locked file
// read-only; text translated with t0, to LF with lf.
TEST_F(VolumeFiles, ForksTypesDatesAndAccessAsForMembers) {
    // Dates are converted in UTC, so program_date holds on any host zone.
    fixture::UtcZone utc;
    // A fixed umask of 022 makes the expected modes 0644 for writable files and 0444 for locked
    // ones; the previous mask is restored at the end.
    const mode_t umask_now = ::umask(022);
    const std::string archive =
        Write("A.SHK", Archive({DiskRecord("SAMPLE", SampleProdos()), DiskRecord("DOS", SampleDos())}));
    const fixture::ProdosFile letters = SampleFile("Letters");
    const fixture::ProdosFile scores = SampleFile("Games/Arcade/Scores");
    const std::time_t program_date = 599615940;  // 1988-12-31 23:59 UTC

    // Under types each name gets '#' plus the hex file type and aux type, e.g. Letters S16 ($B3)
    // with aux $DB07 becomes "Letters#b3db07"; its resource fork adds 'r', and HELLO (BAS, $FC,
    // aux $0801) becomes "HELLO#fc0801".
    RunResult result = Run({"--files", "x", archive}, "nonverbose,longnames,types");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/Letters#b3db07"), letters.data);
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/Letters#b3db07r"), *letters.resource);
    // Scores has an empty data fork, but its resource fork still gets its own file.
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/Games/Arcade/Scores#060000"), "");
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/Games/Arcade/Scores#060000r"), *scores.resource);
    EXPECT_EQ(MtimeOf(out_ / "SAMPLE/PROGRAM#062000"), program_date);
    EXPECT_EQ(ModeOf(out_ / "SAMPLE/LOCKED.TXT#040000"), 0444u);
    EXPECT_EQ(ModeOf(out_ / "SAMPLE/ReadMe#040000"), 0644u);
    EXPECT_EQ(ModeOf(out_ / "DOS/PICTURE#062000"), 0444u);
    EXPECT_EQ(ModeOf(out_ / "DOS/HELLO#fc0801"), 0644u);

    // With appledouble the data fork keeps the bare name, and the resource fork goes into a "._"
    // sidecar beside it.
    result = Run({"--files", "x", archive}, "nonverbose,longnames,appledouble");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/Letters"), letters.data);
    const std::string sidecar = fixture::ReadFile(out_ / "SAMPLE/._Letters");
    // The sidecar is checked only by its fixed first four bytes, the name it holds, and the
    // resource fork at its end.
    EXPECT_EQ(sidecar.substr(0, 4), std::string("\x00\x05\x16\x07", 4));
    EXPECT_NE(sidecar.find("Letters"), std::string::npos);
    EXPECT_TRUE(sidecar.ends_with(*letters.resource));
    EXPECT_EQ(MtimeOf(out_ / "SAMPLE/PROGRAM"), program_date);
    EXPECT_TRUE(fs::exists(out_ / "SAMPLE/._PROGRAM"));
    EXPECT_EQ(ModeOf(out_ / "SAMPLE/LOCKED.TXT"), 0444u);

    const std::string text = SampleFile("ReadMe").data;
    std::string crlf, lf;
    // Builds both expected translations, e.g. "A\rB" becomes "A\r\nB" under t0 and "A\nB" with lf
    // as well.
    for (char c : text) {
        crlf += c == '\r' ? std::string("\r\n") : std::string(1, c);
        lf += c == '\r' ? '\n' : c;
    }
    result = Run({"--files", "xt0", archive}, "nonverbose,longnames");
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/ReadMe"), crlf);
    result = Run({"--files", "xt0", archive}, "nonverbose,longnames,lf");
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/ReadMe"), lf);
    // A resource fork is never translated.
    result = Run({"--files", "xt0", archive}, "nonverbose,longnames,types,lf");
    EXPECT_EQ(fixture::ReadFile(out_ / "SAMPLE/Letters#b3db07r"), *letters.resource);

    // Locked is without the write bit, whatever the others say.
    fixture::ProdosImageBuilder access(280, "ACCESS");
    // In ProDOS access codes, bit 0x02 is write; 0xC1 has destroy, rename and read but no write
    // bit, so it gives 0444, while 0x02 alone still gives 0644; the read bit has no effect on the
    // mode.
    for (const auto& [name, code] : {std::pair<const char*, std::uint8_t>{"DESTROYABLE", 0xC1}, {"READ.WRITE", 0x03},
                                     {"WRITE.ONLY", 0x02}, {"NONE", 0x00}}) {
        access.Add(fixture::ProdosFile{.path = name, .data = name, .access = code});
    }
    result = Run({"--files", "x", Write("ACCESS.po", access.Build())}, "nonverbose,longnames");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ModeOf(out_ / "ACCESS/DESTROYABLE"), 0444u);
    EXPECT_EQ(ModeOf(out_ / "ACCESS/READ.WRITE"), 0644u);
    EXPECT_EQ(ModeOf(out_ / "ACCESS/WRITE.ONLY"), 0644u);
    EXPECT_EQ(ModeOf(out_ / "ACCESS/NONE"), 0444u);
    ::umask(umask_now);
}

// A DOS 3.3 name no host can hold is changed visibly and told; names that
// meet are numbered as members' are; 8.3 names without longnames.
TEST_F(VolumeFiles, NamesNoHostCanHoldAreChangedAndTold) {
    fixture::Dos33ImageBuilder builder;
    // "SAME " is SAME once its trailing spaces go.
    for (const char* name : {"A/B", "..", "C\x01" "D", "", "SAME", "SAME ", "A LONG NAME.TEXT"}) {
        // Each file holds its own name and a CR, so a written file shows which catalog entry it
        // came from.
        builder.Add({.name = name, .type = fixture::kDosText, .data = std::string(name) + "\r"});
    }
    // The builder works in DOS order; the record holds ProDOS order.
    const std::string archive = Write("A.SHK", Archive({DiskRecord("NAMES", fixture::OtherOrder(builder.Build()))}));
    const std::string head = "Tarlo: 'NAMES' (DOS 3.3 volume 254): ";
    const struct {
        const char* keys;
        std::string err;
        std::vector<std::string> files;
    } cases[] = {
        {"nonverbose,longnames",
         head + "'A/B' is written as 'NAMES/A_B'\n" + head + "'..' is written as 'NAMES/_.'\n" + head +
             "'C?D' is written as 'NAMES/C_D'\n" + head + "'' is written as 'NAMES/_'\n",
         {"NAMES/", "NAMES/A_B", "NAMES/_.", "NAMES/C_D", "NAMES/_", "NAMES/SAME", "NAMES/SAME1",
          "NAMES/A LONG NAME.TEXT"}},
        {"nonverbose",
         head + "'A/B' is written as 'NAMES/A_B'\n" + head + "'..' is written as 'NAMES/_.'\n" + head +
             "'C?D' is written as 'NAMES/C_D'\n" + head + "'' is written as 'NAMES/_'\n",
         {"NAMES/", "NAMES/A_B", "NAMES/_.", "NAMES/C_D", "NAMES/_", "NAMES/SAME", "NAMES/SAME1",
          "NAMES/A LONG N.TEX"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const RunResult result = Run({"--files", "x", archive}, c.keys);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 0);
        std::vector<std::string> got;
        for (const auto& [path, bytes] : FilesBelow(out_)) got.push_back(path);
        std::vector<std::string> want = c.files;
        // FilesBelow returns paths sorted by the map, so the wanted list is sorted to compare as
        // vectors.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(fixture::ReadFile(out_ / "NAMES/A_B"), "A/B\r");
        // Only the archive and out exist in the temporary directory, so nothing was written
        // outside the target.
        EXPECT_EQ(fixture::Listing(dir_.path()), (std::set<std::string>{"A.SHK", "out"}));
    }
}

// The directory of a record takes a numbered name where a file of the run
// stands, or another record's directory; the extension of an image file's
// name is left out of it, and under image= the image is written beside it.
TEST_F(VolumeFiles, RecordDirectoriesKeepClearOfOtherNames) {
    // Three disk records all hold the same DOS volume; one stored file, "DISK", competes with the
    // first two records for the same name.
    const std::string archive =
        Write("A.SHK", Archive({fixture::StoredFile("DISK", "a file"), DiskRecord("DISK", SampleDos()),
                                DiskRecord("DISK", SampleDos()), DiskRecord("GAME.PO", SampleDos())}));
    const RunResult result = Run({"--files", "x", archive}, "nonverbose,longnames,image=po");
    EXPECT_EQ(fixture::WithoutSpinner(result.out), "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // No directory or image replaces the stored file DISK, and none shares a name with another;
    // GAME.PO's directory drops the extension, while its image keeps the record's name.
    EXPECT_EQ(fixture::Listing(out_),
              (std::set<std::string>{"DISK", "DISK.po", "DISK1", "DISK2.po", "DISK3", "GAME", "GAME.PO"}));
    EXPECT_EQ(fixture::ReadFile(out_ / "DISK"), "a file");
    EXPECT_TRUE(fixture::ReadFile(out_ / "DISK2.po") == SampleDos());
    EXPECT_TRUE(fs::is_directory(out_ / "DISK3"));
    // The same volume sits under both directories, so their HELLO files must be identical.
    EXPECT_EQ(fixture::ReadFile(out_ / "GAME/HELLO"), fixture::ReadFile(out_ / "DISK1/HELLO"));
}

// An image of no file system read is extracted as an image, with a note,
// and is no error for any operation.
TEST_F(VolumeFiles, ImagesOfNoFileSystemReadAreImagesStill) {
    const std::string zeros(280 * 512, '\0');
    const std::string archive = Write("A.SHK", Archive({DiskRecord("ZERO", zeros)}));
    const std::string note = "Tarlo: 'ZERO' (disk image) holds no ProDOS or DOS 3.3 volume";
    RunResult result = Run({"--files", "x", archive});
    EXPECT_EQ(result.err, note + "; extracted as an image\n");
    EXPECT_EQ(result.status, 0);
    // The only output is the raw image under the record's name, with no directory for it.
    ExpectFiles(FilesBelow(out_), {{"ZERO", zeros}});
    result = Run({"--files", "t", archive});
    EXPECT_EQ(result.out, "ZERO\n");
    EXPECT_EQ(result.err, note + "\n");
    EXPECT_EQ(result.status, 0);
    result = Run({"--files", "i", archive});
    EXPECT_EQ(fixture::WithoutSpinner(result.out), "Testing " + archive + "...done.\n");
    EXPECT_EQ(result.err, note + "\n");
    EXPECT_EQ(result.status, 0);
    // p has no data forks to print from an unread image and says so, but still exits with status
    // 0.
    result = Run({"--files", "p", archive});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, note + "\nCan't print non-data fork for 'ZERO'.\n");
    EXPECT_EQ(result.status, 0);
}

// p prints the data forks of the volume's files, each under its name in
// verbose mode; i reads every fork.
TEST_F(VolumeFiles, PrintsAndTestsTheFiles) {
    const std::string archive = Write("A.SHK", Archive({DiskRecord("DOS", SampleDos())}));
    const Files tree = ExpectedTree(SampleDos(), "DOS");
    std::string quiet, verbose;
    tarlo::MemorySource source(SampleDos().data(), SampleDos().size());
    const tarlo::Volume volume = tarlo::OpenVolume(source, tarlo::SectorOrder::kProdos);
    // The expected output joins every entry's data fork in volume order; in verbose mode each fork
    // is preceded by a banner with its path.
    for (const tarlo::VolumeEntry& entry : volume.entries) {
        quiet += tree.at("DOS/" + entry.path);
        verbose += "\n*****  DOS/" + entry.path + "  *****\n" + tree.at("DOS/" + entry.path);
    }
    RunResult result = Run({"--files", "p", archive});
    EXPECT_TRUE(result.out == quiet);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The image is expanded without the progress mark.
    result = Run({"--files", "p", archive}, "");
    EXPECT_TRUE(result.out == verbose);

    result = Run({"--files", "i", archive});
    EXPECT_EQ(fixture::WithoutSpinner(result.out), "Testing " + archive + "...done.\n");
    EXPECT_EQ(result.status, 0);
    result = Run({"--files", "i", archive}, "");
    // In verbose mode, i ends each volume with a count of the files it read.
    EXPECT_NE(result.out.find("--- DOS 3.3 volume 254: 10 files read\n"), std::string::npos) << result.out;
    const std::string image = Write("SAMPLE.po", SampleProdos());
    // An image file read directly prints no progress mark, so its output is compared without
    // WithoutSpinner.
    result = Run({"--files", "i", image});
    EXPECT_EQ(result.out, "Testing " + image + "...done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// An image file that cannot be read is refused; without the key an image
// file is no archive, as ever.
TEST_F(VolumeFiles, ImageFilesThatCannotBeReadAreRefused) {
    const std::string image = Write("SAMPLE.po", SampleProdos());
    // 1024 bytes named .do; only a 143360-byte floppy can be in DOS order.
    const std::string cut = Write("CUT.do", std::string(1024, '\0'));
    // The first argument is the 2IMG format; format 2 holds nibbles, which are refused.
    const std::string nibbles = Write("NIB.2mg", fixture::TwoImgFile(2, 0, std::string(232960, '\xFF')));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--files", "t", cut},
         "Tarlo: '" + cut +
             "' (disk image file) holds 1024 bytes in DOS order, and only a 140 KB floppy (143,360 bytes) has one\n"},
        {{"--files", "x", nibbles}, "Tarlo: '" + nibbles + "' (disk image file) holds nibbles (2IMG format 2), not blocks\n"},
        {{"t", image}, "\nFile '" + image + "' is not a NuFX archive\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        // Every refusal exits with 255, and no file is written.
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(FilesBelow(out_).empty());
    }
}


// A hostile volume, spoiled in ProDOS order (prodos) or in DOS order.
struct HostileCase {
    const char* label;
    // Exactly one of these is set per case; the test picks the volume type by which one is
    // non-null.
    std::function<void(std::string&, const fixture::ProdosImageBuilder&)> prodos;
    std::function<void(std::string&, const fixture::Dos33ImageBuilder&)> dos;
    std::string told;   // what x says, after "Tarlo: 'BAD' "
    std::string whole;  // a file that still comes out whole
};

// Each kind of chain looping, blocks and sectors outside the volume, a
// directory that holds itself, and names that climb: x says what it met by
// record, volume and path, writes everything else, fails the run, and
// writes nothing outside the target; i says the same.
TEST_F(VolumeFiles, HostileVolumesAreToldAndContained) {
    using fixture::BlockAt;
    using fixture::Poke;
    using fixture::SectorAt;
    // The byte offset of a path's directory entry within the built image; +17 in that entry is the
    // ProDOS key-block field.
    auto entry = [](const fixture::ProdosImageBuilder& b, const char* path) { return b.Where(path).entry_at; };
    const std::string prodos = "(ProDOS volume SAMPLE)";
    const std::string dos = "(DOS 3.3 volume 254)";
    const HostileCase cases[] = {
        {"the volume directory's chain comes back",
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // Bytes 2 and 3 of a directory block link to the next block; pointing the last one
             // back at block 2 makes the chain loop.
             Poke(image, BlockAt(b.Where("").blocks.back()) + 2, 2, 2);
         },
         nullptr, prodos + " is damaged: the directory chain loops at block 2\n", "SAMPLE/Games/CHESS"},
        {"a subdirectory's key block outside the volume",
         [&](std::string& image, const fixture::ProdosImageBuilder& b) { Poke(image, entry(b, "D1") + 17, 300, 2); },
         nullptr, prodos + ": 'D1' is damaged: its key block 300 is outside the volume of 280 blocks\n",
         "SAMPLE/ReadMe"},
        {"a subdirectory that holds itself",
         [&](std::string& image, const fixture::ProdosImageBuilder& b) {
             // Arcade's key block becomes Games's key block, so reading Arcade would walk back
             // into its parent.
             Poke(image, entry(b, "Games/Arcade") + 17, b.Where("Games").key_block, 2);
         },
         nullptr,
         prodos + ": 'Games/Arcade' is damaged: the directory holds itself: its key block 7 is a block of Games\n",
         "SAMPLE/Games/CHESS"},
        {"a data block outside the volume",
         [](std::string& image, const fixture::ProdosImageBuilder& b) {
             // Sapling index blocks keep low bytes in the first half and high bytes in the second,
             // so pointer 3 becomes 0xEAEA, block 60138, far past 280.
             Poke(image, BlockAt(b.Where("PROGRAM").key_block) + 3, 0xEA, 1);
             Poke(image, BlockAt(b.Where("PROGRAM").key_block) + 256 + 3, 0xEA, 1);
         },
         nullptr,
         prodos + ": 'PROGRAM' (data fork) is damaged: block 60138 is outside the volume of 280 blocks; the file "
                  "written holds what could be read\n",
         "SAMPLE/ReadMe"},
        {"the catalog chain comes back", nullptr,
         [](std::string& image, const fixture::Dos33ImageBuilder&) {
             // Bytes 1 and 2 of a catalog sector link to the next track and sector; this link is
             // pointed back at track 17, sector 15.
             image[SectorAt(17, 13) + 1] = 17;
             image[SectorAt(17, 13) + 2] = 15;
         },
         dos + " is damaged: the catalog chain loops at track 17, sector 15\n", "DOS/HELLO"},
        {"a track/sector list chain comes back", nullptr,
         [](std::string& image, const fixture::Dos33ImageBuilder& b) {
             const auto& lists = b.Where("LONG CHAIN").lists;
             // The second track/sector list is linked back to the first, so the list chain never
             // ends.
             image[SectorAt(lists[1].track, lists[1].sector) + 1] = static_cast<char>(lists[0].track);
             image[SectorAt(lists[1].track, lists[1].sector) + 2] = static_cast<char>(lists[0].sector);
         },
         dos + ": 'LONG CHAIN' is damaged: its track/sector list chain loops at track 21, sector 15\n", "DOS/NOTES"},
        {"a sector outside the volume", nullptr,
         [](std::string& image, const fixture::Dos33ImageBuilder& b) {
             const auto& lists = b.Where("NOTES").lists;
             // Offset 0x0C is the first track/sector pair of the list; track 40 is past the 35
             // tracks of the volume.
             image[SectorAt(lists[0].track, lists[0].sector) + 0x0C] = 40;
         },
         dos + ": 'NOTES' (data fork) is damaged: track 40, sector 7 is outside the volume of 35 tracks of 16 "
               "sectors; the file written holds what could be read\n",
         "DOS/HELLO"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string image;
        std::string record;
        // ProDOS cases are spoiled in the ProDOS-order image; DOS cases are spoiled in DOS order,
        // where SectorAt applies, and converted afterwards.
        if (c.prodos) {
            fixture::ProdosImageBuilder builder = fixture::SampleProdosVolume(280);
            image = builder.Build();
            c.prodos(image, builder);
            record = "SAMPLE";
        } else {
            fixture::Dos33ImageBuilder builder = fixture::SampleDos33Volume();
            image = builder.Build();
            c.dos(image, builder);
            image = fixture::OtherOrder(image);
            record = "DOS";
        }
        const std::string archive =
            Write("A.SHK", Archive({DiskRecord(record, image), fixture::StoredFile("AFTER", "after")}));
        const std::string told = "Tarlo: '" + record + "' " + c.told;
        RunResult result = Run({"--files", "x", archive}, "nonverbose,longnames");
        EXPECT_EQ(result.err, told);
        // Damage fails the run with 255, even though everything else is written.
        EXPECT_EQ(result.status, 255);
        const Files files = FilesBelow(out_);
        EXPECT_EQ(files.at("AFTER"), "after");
        // The unspoiled sample gives the bytes a file untouched by the damage must still have.
        const Files sound = ExpectedTree(c.prodos ? SampleProdos() : SampleDos(), record);
        ASSERT_TRUE(files.contains(c.whole));
        EXPECT_TRUE(files.at(c.whole) == sound.at(c.whole));
        EXPECT_EQ(fixture::Listing(dir_.path()), (std::set<std::string>{"A.SHK", "out"}));

        result = Run({"--files", "i", archive});
        // i reports the same message without the part after ';', e.g. "...280 blocks; the file
        // written holds..." becomes "...280 blocks\n"; messages without ';' are used whole.
        const std::string tested = told.substr(0, told.find(';')) + (told.find(';') == std::string::npos ? "" : "\n");
        EXPECT_EQ(result.err, tested);
        EXPECT_EQ(fixture::WithoutSpinner(result.out), "Testing " + archive + "...damaged.\n");
        EXPECT_EQ(result.status, 255);
    }
}

// Names that would climb out of the target stay inside it, changed and told.
TEST_F(VolumeFiles, NamesThatClimbStayInside) {
    fixture::ProdosImageBuilder builder = fixture::SampleProdosVolume(280);
    std::string image = builder.Build();
    const std::string climb = "../../../../TMP";  // 15 characters, the most a name holds
    std::size_t at = builder.Where("EMPTY").entry_at;
    // The high nibble keeps the seedling storage type and the low nibble is the name length, 15.
    image[at] = static_cast<char>(0x10 | climb.size());
    image.replace(at + 1, climb.size(), climb);
    at = builder.Where("Games").entry_at;
    // 0xD is the subdirectory storage type, and the new name ".." has length 2.
    image[at] = static_cast<char>(0xD0 | 2);
    image.replace(at + 1, 2, "..");
    const std::string archive = Write("A.SHK", Archive({DiskRecord("DISK", image)}));
    for (const char* keys : {"nonverbose", "nonverbose,longnames"}) {
        SCOPED_TRACE(keys);
        const RunResult result = Run({"--files", "x", archive}, keys);
        const bool long_names = std::string(keys).ends_with("longnames");
        // With longnames each '/' becomes '_', giving ".._.._.._.._TMP"; a bare ".." becomes "_."
        // in both modes.
        EXPECT_EQ(result.err, "Tarlo: 'DISK' (ProDOS volume SAMPLE): '..' is written as 'DISK/_.'\n"
                              "Tarlo: 'DISK' (ProDOS volume SAMPLE): '../../../../TMP' is written as 'DISK/" +
                                  std::string(long_names ? ".._.._.._.._TMP" : "________._TM") + "'\n");
        EXPECT_EQ(result.status, 0);
        const Files files = FilesBelow(out_);
        // The renamed Games directory still holds its whole tree, under the new name.
        EXPECT_TRUE(files.contains("DISK/_./Arcade/PacMan"));
        EXPECT_EQ(fixture::Listing(dir_.path()), (std::set<std::string>{"A.SHK", "out"}));
        EXPECT_EQ(fixture::Listing(out_), (std::set<std::string>{"DISK"}));
    }
}

// A file may claim the most a ProDOS file holds, 16 MiB less a byte, on one
// block: it is that long, zeros after its block, and no longer.
TEST_F(VolumeFiles, ASparseFileIsNoLongerThanProdosAllows) {
    fixture::ProdosImageBuilder builder = fixture::SampleProdosVolume(280);
    std::string image = builder.Build();
    // Offset 21 of the entry is the 3-byte end-of-file field, set to 0xFFFFFF, which is 16777215
    // bytes.
    fixture::Poke(image, builder.Where("ReadMe").entry_at + 21, 0xFFFFFF, 3);
    const std::string archive = Write("A.SHK", Archive({DiskRecord("DISK", image)}));
    const RunResult result = Run({"--files", "x", archive}, "nonverbose,longnames");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string readme = fixture::ReadFile(out_ / "DISK/ReadMe");
    ASSERT_EQ(readme.size(), 0xFFFFFFu);
    const std::string text = SampleFile("ReadMe").data;
    EXPECT_EQ(readme.substr(0, text.size()), text);
    // ReadMe's 230 bytes fit in its one block, so everything from byte 512 on must be zero.
    EXPECT_EQ(readme.find_first_not_of('\0', 512), std::string::npos);
}


// Under image= the image is written beside the directory, in each
// container, from the blocks expanded for the volume: a floppy held in
// memory, and a hard disk held in a file.
TEST_F(VolumeFiles, WritesTheImageInItsContainerBesideTheTree) {
    // 9000 blocks of 512 bytes is 4608000 bytes, over the 4194304 of 4 MiB, so this image is held
    // in a file.
    const std::string disk = fixture::SampleProdosVolume(9000).Build();  // past the 4 MiB held in memory
    const std::string archive = Write(
        "A.SHK", Archive({DiskRecord("DOS", SampleDos()), DiskRecord("DISK", disk, tarlo::kFormatLzw2)}));
    const Files dos_tree = ExpectedTree(SampleDos(), "DOS");
    const Files disk_tree = ExpectedTree(disk, "DISK");
    const std::string dos_order = fixture::SampleDos33Volume().Build();
    const std::string note =
        "Tarlo: 'DISK' (disk image) holds 9000 blocks, and only a disk of 280 has a DOS order; written in ProDOS "
        "order (.po)\n";
    const struct {
        const char* keys;
        Files images;
        std::string err;
    } cases[] = {
        {"nonverbose,longnames,image=po", {{"DOS.po", SampleDos()}, {"DISK.po", disk}}, ""},
        {"nonverbose,longnames,image=2mg",
         {{"DOS.2mg", fixture::TarloTwoImgHeader(280) + SampleDos()}, {"DISK.2mg", fixture::TarloTwoImgHeader(9000) + disk}}, ""},
        {"nonverbose,longnames,image=do", {{"DOS.do", dos_order}, {"DISK.po", disk}}, note},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const RunResult result = Run({"--files", "x", archive}, c.keys);
        EXPECT_EQ(result.out, "Found resource_fork (not extracted)\nFound resource_fork (not extracted)\n");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 0);
        Files want = c.images;
        want.insert(dos_tree.begin(), dos_tree.end());
        want.insert(disk_tree.begin(), disk_tree.end());
        ExpectFiles(FilesBelow(out_), want);
    }
}

// A damaged disk image is told once, as it is without the key, and its
// volume is read from what could be expanded.
TEST_F(VolumeFiles, ADamagedImageIsToldOnceAndItsVolumeRead) {
    // Stored, so the thread's data is the raw ProDOS-order image and a single byte can be changed
    // in place.
    fixture::Record record = DiskRecord("DOS", SampleDos(), tarlo::kFormatStored);
    std::string& bytes = record.threads[0].data;
    // A byte of the last sector of the catalog's track, which no file uses.
    bytes[17 * 4096 + 600] = static_cast<char>(bytes[17 * 4096 + 600] ^ 0xFF);
    const std::string archive = Write("A.SHK", Archive({record}));
    const std::string told = "Tarlo: 'DOS' (disk image) is damaged: its CRC does not match";
    RunResult result = Run({"--files", "x", archive}, "nonverbose,longnames");
    EXPECT_EQ(result.err, told + "\n");
    EXPECT_EQ(result.status, 255);
    const Files tree = ExpectedTree(SampleDos(), "DOS");
    // The volume is still read in full, since no file's data was changed.
    ExpectFiles(FilesBelow(out_), tree);
    result = Run({"--files", "x", archive}, "nonverbose,longnames,image=po");
    EXPECT_EQ(result.err, told + "; the file written holds what could be read\n");
    EXPECT_EQ(result.status, 255);
    // image=po adds just one entry, the image file written beside the tree.
    EXPECT_EQ(FilesBelow(out_).size(), tree.size() + 1);
    result = Run({"--files", "t", archive});
    EXPECT_EQ(result.err, told + "\n");
    EXPECT_EQ(result.status, 255);
    // The test checks a stored thread's CRC over its bytes first, as ever.
    result = Run({"--files", "i", archive});
    // The stored thread's CRC failure comes first, then the same note as for x and t.
    EXPECT_EQ(result.err, ">>> Bad CRC for thread 0 in record 0\n" + told + "\n");
    EXPECT_EQ(result.status, 255);
}

}  // namespace
