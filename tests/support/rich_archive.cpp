// The archive of every member kind, packed with the program's own packers.
#include "support/rich_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "codec/compress.h"
#include "codec/dispatch.h"
#include "codec/lzw2_test_encoder.h"
#include "codec/lzw_pack.h"
#include "support/run_tarlo.h"
#include "support/sq_encoder.h"
#include "support/test_codecs.h"

namespace fixture {

std::string RichText(std::size_t length) {
    std::string text;
    for (int line = 0; text.size() < length; ++line) {
        text += "Line " + std::to_string(line * 7919 % 1000) + " of the sample text.\r";
    }
    // The cut usually ends the text in the middle of a line, without its CR.
    text.resize(length);
    return text;
}

namespace {

// Packs data with one of the program's own packers, through temporary files.
std::string Packed(const std::string& data, int method) {
    // The packers read and write descriptors, so the data goes through files in a fresh directory.
    fixture::TempDir dir;
    fixture::WriteFile(dir / "in", data);
    int in = open((dir / "in").c_str(), O_RDONLY);
    int out = open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    TestCodecs codecs;
    tarlo::FdSource from(in);
    tarlo::FdSink to(out);
    tarlo::fourbyt packed_size = 0;
    // Method 2 uses pak_SHK; every other method goes to u_compress, with 12 bits for method 4 and
    // 16 otherwise.
    if (method == 2) {
        packed_size = tarlo::pak_SHK(codecs, from, to, static_cast<fourbyt>(data.size())).packed_size;
    } else {
        tarlo::u_compress(codecs, from, to, static_cast<fourbyt>(data.size()), method == 4 ? 12 : 16, "sample",
                          packed_size);
    }
    close(in);
    close(out);
    std::string packed = fixture::ReadFile(dir / "out");
    // Only the first packed_size bytes count as the packed stream; the string is padded with zeros
    // if the file is shorter.
    packed.resize(packed_size);
    return packed;
}

// The record stores the packed bytes, but thread_eof is the unpacked length and thread_format is
// the method.
Record Member(const std::string& name, const std::string& data, int format, const std::string& stored) {
    Record record = fixture::StoredFile(name, stored);
    record.threads[0].thread_format = static_cast<tarlo::twobyt>(format);
    record.threads[0].thread_eof = static_cast<fourbyt>(data.size());
    return record;
}

}  // namespace

fixture::Archive RichLayout() {
    const std::string text = RichText(9000);
    const tarlo::lzwtest::Bytes bytes(text.begin(), text.end());
    const tarlo::lzwtest::Bytes lzw2 = tarlo::lzwtest::EncodeLzw2(bytes);

    fixture::Archive layout;
    Record stored = Member("DOCS/STORED", text, 0, text);
    // The comment thread goes in front, so this record's data thread moves to index 1.
    stored.threads.insert(stored.threads.begin(), Thread::Comment("A comment\r", 40));
    layout.records.push_back(stored);
    layout.records.push_back(Member("LZW1", text, 2, Packed(text, 2)));
    Record second = Member("LZW2", text, 3, std::string(lzw2.begin(), lzw2.end()));
    // The LZW/2 record is marked version 3 and carries the thread CRC that Lzw2ThreadCrc computes
    // over the unpacked text.
    second.version_number = 3;
    second.threads[0].thread_crc = tarlo::lzwtest::Lzw2ThreadCrc(bytes);
    layout.records.push_back(second);
    layout.records.push_back(Member("U12", text, 4, Packed(text, 4)));
    layout.records.push_back(Member("U16", text, 5, Packed(text, 5)));
    layout.records.push_back(Member("SQUEEZED", text, 1, fixture::Squeeze(text)));
    // The record's own name is empty; the filename thread put in front carries SUB/DISK.IMAGE, and
    // thread_eof is set to 4, the length of "disk".
    Record named = Member("", "disk", 0, std::string(1024, 'd'));
    named.threads[0].thread_kind = 1;
    named.extra_type = 2;
    named.threads.insert(named.threads.begin(), Thread::Filename("SUB/DISK.IMAGE", 20));
    layout.records.push_back(named);
    return layout;
}


}  // namespace fixture
