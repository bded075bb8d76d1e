// The archive builder of the tests.
#include "support/nufx_builder.h"

#include <cstring>

#include "base/byteorder.h"
#include "base/crc.h"

namespace fixture {
namespace {

// Every field is written low byte first. Put32 is two Put16 calls, low half first, so 0x12345678
// is written as 78 56 34 12.
void Put16(std::string& out, twobyt value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, fourbyt value) {
    Put16(out, static_cast<twobyt>(value & 0xFFFF));
    Put16(out, static_cast<twobyt>(value >> 16));
}

// A stored date is the Time struct's own bytes in memory order, sizeof time of them, with no
// conversion.
void PutTime(std::string& out, const tarlo::Time& time) {
    out.append(reinterpret_cast<const char*>(&time), sizeof time);
}

// The CRC runs from offset from to the end, starting at seed. An empty range returns the seed
// unchanged. The header CRCs pass an offset to skip the id and the CRC field itself.
twobyt Crc(twobyt seed, const std::string& bytes, std::size_t from = 0) {
    if (bytes.size() <= from) return seed;
    return tarlo::CalcCRC(seed, reinterpret_cast<const onebyt*>(bytes.data()) + from, bytes.size() - from);
}

}  // namespace

// The year is stored as an offset from 1900, and day and month count from 0. MakeTime(1993, 1, 15,
// ...) gives year 93, month 0 and day 14, and fields not set stay zero.
tarlo::Time MakeTime(int year, int month, int day, int hour, int minute, int second, int weekday) {
    tarlo::Time time{};
    time.second = static_cast<onebyt>(second);
    time.minute = static_cast<onebyt>(minute);
    time.hour = static_cast<onebyt>(hour);
    time.year = static_cast<onebyt>(year - 1900);
    time.day = static_cast<onebyt>(day - 1);
    time.month = static_cast<onebyt>(month - 1);
    time.weekday = static_cast<onebyt>(weekday);
    return time;
}

Thread Thread::Data(std::string bytes) {
    Thread thread;
    thread.data = std::move(bytes);
    return thread;
}

// thread_eof is the name's true length, while comp_thread_eof and the stored bytes are the room. A
// 6-byte name with room 32 is stored as the name followed by 26 NULs.
Thread Thread::Filename(std::string name, fourbyt room) {
    Thread thread;
    thread.thread_class = tarlo::kClassFilename;
    thread.thread_eof = static_cast<fourbyt>(name.size());
    thread.comp_thread_eof = room;
    name.resize(room, '\0');
    thread.data = std::move(name);
    return thread;
}

Thread Thread::Comment(std::string text, fourbyt room) {
    Thread thread;
    thread.thread_class = tarlo::kClassMessage;
    thread.thread_kind = 1;
    thread.thread_eof = static_cast<fourbyt>(text.size());
    thread.comp_thread_eof = room;
    text.resize(room, '\0');
    thread.data = std::move(text);
    return thread;
}

// The fixed fields come first, with a zero CRC placeholder, then the name, then one thread header
// per thread. All thread data is concatenated after the whole header, in thread order.
std::string BuildRecord(const Record& record) {
    std::string header;
    header.append(reinterpret_cast<const char*>(tarlo::kHeaderId), 4);
    Put16(header, 0);  // header_crc, filled in below
    Put16(header, record.attrib_count);
    Put16(header, record.version_number);
    Put16(header, record.total_threads.value_or(static_cast<twobyt>(record.threads.size())));
    Put16(header, record.total_threads_hi);
    Put16(header, record.file_sys_id);
    header.push_back(static_cast<char>(record.sep));
    header.push_back('\0');
    Put32(header, record.access);
    Put32(header, record.file_type);
    Put32(header, record.extra_type);
    Put16(header, record.storage_type);
    PutTime(header, record.created);
    PutTime(header, record.mod);
    PutTime(header, record.archived);
    Put16(header, record.option_size);
    // When attrib_count is over 60, zeros are added to make up the difference. A smaller count
    // adds nothing and leaves the fields already written unchanged.
    if (record.attrib_count > 60) header.append(record.attrib_count - 60u, '\0');

    std::string name = record.name;
    // 0x80 is ORed into each name byte before the length is taken, so the length field stays the
    // same.
    if (record.set_high_bits) {
        for (char& c : name) c = static_cast<char>(c | 0x80);
    }
    // An override of namelen is written as it is, whatever the name's real length. This can build
    // a header whose length field disagrees with its name.
    Put16(header, record.namelen.value_or(static_cast<twobyt>(name.size())));
    header += name;

    std::string data;
    for (const Thread& thread : record.threads) {
        Put16(header, thread.thread_class);
        Put16(header, thread.thread_format);
        Put16(header, thread.thread_kind);
        Put16(header, thread.thread_crc);
        // Both lengths default to the number of bytes actually stored for the thread.
        Put32(header, thread.thread_eof.value_or(static_cast<fourbyt>(thread.data.size())));
        Put32(header, thread.comp_thread_eof.value_or(static_cast<fourbyt>(thread.data.size())));
        data += thread.data;
    }
    // The CRC runs from offset 6, past the id and the CRC field, to the end of the thread headers;
    // the thread data is left out. An override replaces the computed value, and either one is then
    // patched into bytes 4 and 5, low byte first.
    twobyt crc = record.header_crc.value_or(Crc(0, header, 6));
    header[4] = static_cast<char>(crc & 0xFF);
    header[5] = static_cast<char>(crc >> 8);
    return header + data;
}

// The records are built first so that the master header can state their total length.
std::string Build(const Archive& archive) {
    std::string records;
    for (const Record& record : archive.records) records += BuildRecord(record);

    std::string master;
    master.append(reinterpret_cast<const char*>(tarlo::kMasterId), 6);
    Put16(master, 0);  // master_crc, filled in below
    Put32(master, archive.total_records.value_or(static_cast<fourbyt>(archive.records.size())));
    PutTime(master, archive.created);
    PutTime(master, archive.mod);
    Put16(master, archive.master_version);
    master.append(8, '\0');
    // The default counts the 48-byte master header plus every record. With one 100-byte record, it
    // is 148.
    Put32(master, archive.master_eof.value_or(static_cast<fourbyt>(48 + records.size())));
    master.append(6, '\0');
    // The master CRC covers offset 8, past the id and the CRC field, to the end of the master
    // header only; no record bytes are included.
    twobyt crc = archive.master_crc.value_or(Crc(0, master, 8));
    master[6] = static_cast<char>(crc & 0xFF);
    master[7] = static_cast<char>(crc >> 8);
    return master + records;
}

Record StoredFile(std::string name, std::string data) {
    Record record;
    record.name = std::move(name);
    record.threads.push_back(Thread::Data(std::move(data)));
    return record;
}

// Unlike the header CRCs, this one is seeded with 0xFFFF and runs over all of data.
twobyt ThreadCrc(const std::string& data) { return Crc(0xFFFF, data); }

}  // namespace fixture
