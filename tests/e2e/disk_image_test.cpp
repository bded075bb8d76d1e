// Disk images for emulators under the key "image=": extraction into .po,
// .2mg and DOS-order .do files, adding from them with the suboption d, and
// the round trips between the two.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nufx/format.h"
#include "support/disk_images.h"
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

// The header Tarlo writes before a ProDOS-order image of blocks blocks.
std::string TarloTwoImgHeader(std::uint32_t blocks) {
    std::string header = fixture::TwoImgFile(1, blocks, std::string(blocks * 512, '\0')).substr(0, 64);
    header.replace(4, 4, "TRLO");
    return header;
}

// A version 3 disk-image record of image (in ProDOS order) packed with format.
fixture::Record DiskRecord(const std::string& name, const std::string& image, tarlo::twobyt format) {
    fixture::Record record;
    record.name = name;
    record.version_number = 3;
    record.file_type = 0;
    record.storage_type = 512;
    record.extra_type = static_cast<std::uint32_t>(image.size() / 512);
    record.threads = {fixture::PackedThread(image, format, tarlo::kKindDiskImage)};
    return record;
}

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

// A disk image whose stream ends whole at a thread_eof below its blocks, as
// GS/ShrinkIt writes them, is padded with zeros by x and passes i; one whose
// stream breaks stays damaged.
TEST_F(DiskImages, ShortImagesArePadded) {
    const std::string data = fixture::ProdosImage(2).substr(0, 700);
    const std::string padded = data + std::string(324, '\0');
    for (tarlo::twobyt format = 0; format <= 5; ++format) {
        SCOPED_TRACE("method " + std::to_string(format));
        fixture::Record record = DiskRecord("SHORT", data, format);
        record.extra_type = 2;
        const std::string archive = Archive({record});
        for (const char* keys : {"nonverbose", "nonverbose,image=po", "nonverbose,image=2mg"}) {
            SCOPED_TRACE(keys);
            fs::remove_all(out_);
            const fixture::RunResult result = Run({"x", archive}, keys);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            const std::string key(keys);
            const std::map<std::string, std::string> files =
                key.ends_with("po")    ? std::map<std::string, std::string>{{"SHORT.po", padded}}
                : key.ends_with("2mg") ? std::map<std::string, std::string>{{"SHORT.2mg", TarloTwoImgHeader(2) + padded}}
                                       : std::map<std::string, std::string>{{"SHORT", padded}};
            ExpectFiles(Files(out_), files);
        }
        const fixture::RunResult test = Run({"i", archive}, "nonverbose");
        EXPECT_EQ(test.err, "");
        EXPECT_EQ(test.status, 0);
    }
    // A stored image cut short of its thread_eof is not whole.
    fixture::Record cut = DiskRecord("CUT", data, tarlo::kFormatStored);
    cut.extra_type = 2;
    cut.threads[0].thread_eof = 800;
    const std::string archive = Archive({cut});
    const fixture::RunResult test = Run({"i", archive}, "nonverbose");
    EXPECT_EQ(test.err, "Tarlo: 'CUT' (disk image) is damaged: it expands to 700 bytes, not 1024\n");
    EXPECT_EQ(test.status, 255);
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

}  // namespace
