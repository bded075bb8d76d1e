// The JSON listing (--json t) end to end: every line parses (here, with
// Python's json and with jq), the key names scripts rely on are there, and
// every field round-trips against the full listing (tz) of the same archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/binary2_envelope.h"
#include "support/extract_fixtures.h"
#include "support/host_helpers.h"
#include "support/nufx_builder.h"
#include "support/rich_archive.h"
#include "support/run_tarlo.h"

namespace {

using Json = nlohmann::json;
using fixture::Archive;
using fixture::MakeTime;
using fixture::Record;
using fixture::RunResult;
using fixture::RunTarlo;
using fixture::TempDir;
using fixture::Thread;

// A record of every odd shape the listings know: unknown codes, odd
// dates, names the listings cut or change, comments, disk images.
Archive Assorted() {
    Record locked = fixture::StoredFile("LOCKED.TXT", "locked text\r");
    // On ProDOS, only access 0xE3 or 0xC3 lists as Unlocked, so 0x21 lists as Locked.
    locked.access = 0x21;
    locked.created = MakeTime(1993, 1, 15, 14, 5, 9, 6);
    locked.mod = MakeTime(1994, 2, 28, 23, 59, 59);
    // 2024 is a leap year, so the 29th of February is a real date and is expected in ISO form.
    locked.archived = MakeTime(2024, 2, 29, 0, 0, 0, 5);
    // The comment mixes a bare CR with a CR LF; the JSON is expected to turn both into a single
    // \n.
    locked.threads.push_back(Thread::Comment("First line\rSecond line\r\nThird", 200));

    Record disk;
    disk.name = "DISK.IMAGE";
    disk.storage_type = 512;
    // For this disk image, extra_type is the block count, listed as "blocks": 280.
    disk.extra_type = 280;
    disk.file_type = 0;
    Thread image = Thread::Data(std::string(1024, '\xE5'));
    image.thread_kind = tarlo::kKindDiskImage;
    disk.threads = {image};

    Record dos = fixture::StoredFile("HELLO", "10 PRINT");
    // With file_sys_id 2 and file type 0xFC, the JSON is expected to name the type "BAS" and show
    // ':' as the separator.
    dos.file_sys_id = 2;
    dos.sep = ':';
    dos.file_type = 0xFC;
    dos.extra_type = 0x0801;
    dos.mod = MakeTime(1990, 4, 30, 0, 0, 0);  // the 31st of April, once stored
    // The day field is set straight on the record, after MakeTime has run; the listing shows it as
    // the 31st, which CanonicalDates turns into null since April has 30 days.
    dos.mod.day = 30;

    Record odd = fixture::StoredFile("ODD", "x");
    odd.file_sys_id = 20;
    odd.storage_type = 14;
    odd.file_type = 300;
    odd.version_number = 3;
    // A control character as the separator; the full listing prints it raw between quotes.
    odd.sep = 0x1C;
    odd.option_size = 0x1234;
    odd.created = MakeTime(1993, 1, 1, 0, 0, 0);
    odd.created.month = 12;  // past December: invalid
    odd.archived = MakeTime(1999, 12, 31, 24, 0, 0);  // hour 24: the listings take it, no calendar does
    Thread unknown_format = Thread::Data("yy");
    // Format 6 is expected to be listed as "[ unknown ]", with its CRC 0xBEEF passed through
    // unchanged.
    unknown_format.thread_format = 6;
    unknown_format.thread_crc = 0xBEEF;
    Thread unknown_class = Thread::Data("zz");
    // An unknown class and kind, so the listings must carry names for codes they do not know.
    unknown_class.thread_class = 4;
    unknown_class.thread_kind = 5;
    odd.threads.push_back(unknown_format);
    odd.threads.push_back(unknown_class);

    Record high = fixture::StoredFile("HIGH/BITS", "h");
    // The name is stored with the high bit set on every byte, and the JSON name is expected to
    // drop those bits.
    high.set_high_bits = true;

    // The literal is split after \x01 because a hex escape takes every hex digit after it, so
    // "\x01B" would be one character; the explicit length 8 keeps the trailing 0x7F.
    Record control = fixture::StoredFile(std::string("A\x01" "B\x1B[2J\x7F", 8), "c");
    // The explicit length keeps the embedded NUL and everything after it, where a plain C string
    // would stop at BEFORE.
    Record nul = fixture::StoredFile(std::string("BEFORE\0AFTER", 12), "n");

    Record unnamed;
    // No stored name and no filename thread, so the full listing shows "<No Filename>".
    unnamed.threads = {Thread::Data("no name")};

    Record long_name;
    // A 301-character name held in a filename thread that allocates 400 bytes.
    long_name.threads = {Thread::Filename(std::string(150, 'L') + "/" + std::string(150, 'M'), 400),
                         Thread::Data("long")};

    Record empty_name = fixture::StoredFile("", "e");
    // An empty filename thread still counts as naming the record, so the full listing shows ''
    // instead of "<No Filename>".
    empty_name.threads.insert(empty_name.threads.begin(), Thread::Filename("", 16));

    return {.created = MakeTime(1993, 1, 15, 14, 5, 9, 6),
            .mod = MakeTime(1993, 2, 2, 9, 30, 0, 3),
            .records = {locked, disk, dos, odd, high, control, nul, unnamed, long_name, empty_name}};
}

Archive GsosArchive() {
    const std::string data = fixture::RichText(5000);
    const std::string fork = fixture::ForkBytes(3000);
    return {.created = MakeTime(1992, 6, 1, 8, 0, 0, 2),
            .mod = MakeTime(1992, 6, 2, 8, 0, 0, 3),
            .records = {fixture::GsosFile("SYSTEM:FINDER", data, fork, 0xB3, 0xDB07),
                        fixture::GsosFile("ICONS:FORK.ONLY", std::nullopt, fork, 0xCA, 0),
                        fixture::GsosFile("DATA.ONLY", data, std::nullopt, 0x04, 0)}};
}

struct Fixture {
    const char* label;
    std::string bytes;
    // Passed to both runs of a fixture; "salvage" also changes when FullListingOf writes the
    // end-of-file line.
    const char* tarloopt = "";
};

std::vector<Fixture> Fixtures() {
    const std::string simple = fixture::Build({.records = {fixture::StoredFile("ONE", "1")}});
    Archive bad_crc = {.records = {fixture::StoredFile("ONE", "1"), fixture::StoredFile("TWO", "2"),
                                   fixture::StoredFile("THREE", "3")}};
    // A wrong header CRC on the middle record, listed once normally and once with salvage.
    bad_crc.records[1].header_crc = 0x1234;
    return {
        {"empty", fixture::Build({})},
        {"one stored file", simple},
        {"every method", fixture::Build(fixture::RichLayout())},
        {"GS/OS files", fixture::Build(GsosArchive())},
        {"assorted", fixture::Build(Assorted())},
        {"master version 0", fixture::Build({.master_version = 0, .records = {fixture::StoredFile("V0", "0")}})},
        {"a count past 16 bits", fixture::Build({.total_records = 0x10001, .records = {fixture::StoredFile("ONE", "1")}})},
        {"cut short", fixture::Build({.total_records = 3, .records = {fixture::StoredFile("ONE", "1")}})},
        {"behind 32 bytes", std::string(32, 'P') + simple},
        {"in Binary II", fixture::InBinaryII(fixture::Build(Assorted()), "GAMES.SHK")},
        {"a record that fails its CRC", fixture::Build(bad_crc)},
        {"a record that fails its CRC, salvaged", fixture::Build(bad_crc), "salvage"},
    };
}

std::vector<Json> ParseLines(const std::string& text) {
    std::vector<Json> lines;
    std::istringstream stream(text);
    // Each line must be one complete JSON value; Json::parse throws on a bad line, and the caller
    // turns that into a failure through ASSERT_NO_THROW.
    for (std::string line; std::getline(stream, line);) lines.push_back(Json::parse(line));
    return lines;
}

std::string Format(const char* format, unsigned long long value) {
    char text[64];
    // Callers pass JSON values, which convert to unsigned long long, so every format uses the ll
    // length modifier.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A name as the listings show it: cut at a NUL, control characters as '?'.
std::string Shown(const std::string& name) {
    // For example, "BEFORE\0AFTER" shows as "BEFORE", and "A\x01B\x1B[2J\x7F" as "A?B?[2J?".
    std::string shown = name.substr(0, name.find('\0'));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return shown;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The full listing's dates made comparable with the JSON: ISO 8601 for a
// date a calendar has, "null" for none ("[No Date]", "<invalid>", the 31st
// of April, hour 24). The weekday is not in the JSON.
std::string CanonicalDates(const std::string& listing) {
    static const std::regex date(
        "(?:(?:Sun|Mon|Tues|Wednes|Thurs|Fri|Satur)day, )?(\\d\\d)-([A-Z][a-z][a-z])-(\\d\\d\\d?)  "
        "(\\d\\d):(\\d\\d):(\\d\\d)|   \\[No Date\\]   |   <invalid>   ");
    std::string out;
    auto last = listing.cbegin();
    for (std::sregex_iterator it(listing.begin(), listing.end(), date), end; it != end; ++it) {
        const std::smatch& m = *it;
        // Copies the text between matches as it stands, then moves past the match.
        out.append(last, m[0].first);
        last = m[0].second;
        // Group 1 is unmatched only for the "[No Date]" and "<invalid>" placeholders.
        if (!m[1].matched) {
            out += "null";
            continue;
        }
        int month = 0;
        while (month < 12 && m[2].str() != kMonths[month]) ++month;
        const int year = 1900 + std::stoi(m[3]);
        const int day = std::stoi(m[1]);
        const int hour = std::stoi(m[4]);
        // The Gregorian rule: 2024 is a leap year, and so is 2000, but 1900 is not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // For example, 31-Apr gives null because April has 30 days, and hour 24 gives null because
        // hour > 23.
        if (month == 12 || day > days[month] || hour > 23 || std::stoi(m[5]) > 59 || std::stoi(m[6]) > 59) {
            out += "null";
            continue;
        }
        char iso[32];
        // Hours, minutes and seconds are copied as matched text, since the regex already takes
        // them as two digits each.
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%s:%s:%s", year, month + 1, day, m[4].str().c_str(),
                      m[5].str().c_str(), m[6].str().c_str());
        out += iso;
    }
    out.append(last, listing.cend());
    return out;
}

// A JSON null becomes the same word "null" that CanonicalDates writes, so both sides compare
// equal.
std::string DateOf(const Json& value) { return value.is_null() ? "null" : value.get<std::string>(); }

// The full listing, written again from the JSON alone, its dates as
// CanonicalDates leaves them. A salvaging read lists all it found, to the end.
std::string FullListingOf(const std::vector<Json>& lines, bool salvaging) {
    const Json& archive = lines.at(0);
    std::string text;
    // The envelope is null for a bare archive; "binary2" and "macbinary" get their names, and
    // anything else, such as the 32 'P' bytes before an archive, is "another file".
    if (!archive["envelope"].is_null()) {
        const std::string kind = archive["envelope"];
        const char* name = kind == "binary2" ? "a Binary II envelope" : kind == "macbinary" ? "a MacBinary envelope"
                                                                                           : "another file";
        text += "(NuFX archive at offset " + std::to_string(archive["offset"].get<long>()) + " inside " + name + ")\n";
    }
    text += "Now processing archive '" + archive["path"].get<std::string>() + "'\n";
    text += "---> Master header information:\n";
    // The ID is written with its high-bit bytes, and the literals are split so that an escape like
    // \xF5 is not extended by the hex digit F that follows.
    text += "master ID: 'N\xF5" "F\xE9" "l\xE5'   ";
    text += Format("master_version: $%.4llx   ", archive["master_version"]);
    text += Format("master_crc: $%.4llX\n", archive["master_crc"]);
    text += Format("total_records: %llu    ", archive["records"]);
    // Only master version 1 and up print master_eof; the "master version 0" fixture checks the
    // version 0 form.
    text += archive["master_version"] >= 1 ? Format("master_eof: %llu\n", archive["master_eof"]) : "\n";
    text += "created: " + DateOf(archive["created"]) + "   mod: " + DateOf(archive["modified"]) + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const Json& r = lines[i];
        bool named_by_thread = false;
        // A record counts as named by a thread when any of its threads has class 3.
        for (const Json& thread : r["threads"]) named_by_thread = named_by_thread || thread["class"] == 3;
        const std::string name = r["name"];
        text += Format("\n---> Information for record %llu:\n", r["index"]);
        text += Format("Filename: (%llu) '", r["namelen"]);
        // For example, the record with an empty stored name but an empty class 3 thread lists as
        // '', while the record with neither lists as "<No Filename>".
        text += (r["namelen"] == 0 && !named_by_thread ? "<No Filename>" : Shown(name)) + "'\n";
        text += "header ID: 'N\xF5" "F\xD8'   ";
        text += Format("version_number: $%.4llX   ", r["version"]);
        text += Format("header_crc: $%.4llX\n", r["header_crc"]);
        text += Format("attrib_count: %llu   ", r["attrib_count"]);
        text += Format("total_threads: %llu\n", r["total_threads"]);
        text += "file_sys_id: " + r["file_sys_name"].get<std::string>() + "   ";
        text += "sep: '" + std::string(1, static_cast<char>(r["separator_code"].get<int>())) + "'\n";
        const unsigned long long access = r["access"];
        // Only file_sys_id 1 gets the Locked/Unlocked word and a file type name, e.g. "Locked
        // ($00000021)"; any other system shows both values as raw hex.
        if (r["file_sys_id"] == 1) {
            text += std::string("access: ") + (access == 0xE3 || access == 0xC3 ? "Unlocked" : "Locked");
            text += Format(" ($%.8llX)   ", access);
            text += "file_type: " + r["file_type_name"].get<std::string>() + Format(" ($%.8llX)\n", r["file_type"]);
        } else {
            text += Format("access: $%.8llX   ", access) + Format("file_type: $%.8llX\n", r["file_type"]);
        }
        text += Format("extra_type: $%.8llX   ", r["aux_type"]);
        text += "storage_type: " + r["storage_type_name"].get<std::string>() + "\n";
        text += "created: " + DateOf(r["created"]) + "   mod: " + DateOf(r["modified"]) + "\n";
        text += "archived: " + DateOf(r["archived"]) + "\n";
        // The option size is four lowercase hex digits with no "$".
        text += Format("GS/OS option_size: %.4llx\n", r["option_size"]);
        int number = 0;
        for (const Json& t : r["threads"]) {
            // Threads are numbered here from 0, in the order the JSON lists them.
            text += Format("    --> Information for thread %llu\n", number++);
            text += "    thread_class: " + t["class_name"].get<std::string>() + "\n";
            text += "    thread_format: " + t["format_name"].get<std::string>() + "\n";
            text += "    thread_kind: " + t["kind_name"].get<std::string>() + Format(" ($%.2llX)\n", t["kind"]);
            text += Format("    thread_crc: $%.4llx\n", t["crc"]);
            text += Format("    thread_eof: %llu   ", t["eof"]) + Format("comp_thread_eof: %llu\n", t["comp_eof"]);
            text += Format("    * position within file: %llu\n", t["position"]);
        }
        text += Format("    * total thread_eof: %llu   ", r["eof"]) + Format("total comp_thread_eof: %llu\n", r["comp_eof"]);
    }
    // The end-of-file line appears only when every record announced was read, or when salvaging;
    // "cut short" announces 3 records but has one, so its listing stops without that line.
    if (salvaging || lines.size() - 1 == archive["records"]) text += Format("\n*** end of file position: %llu\n", archive["end"]);
    return text;
}

// Whether every line of text is JSON to the program named.
int ParsesWith(const TempDir& dir, const std::string& text, const std::string& command) {
    dir.Write("listing.jsonl", text);
    // The path is single-quoted for the shell; the result is std::system's status, which is 0 only
    // when the command succeeds.
    return std::system(("cd '" + dir.path().string() + "' && " + command + " < listing.jsonl > /dev/null").c_str());
}

TEST(JsonListingTest, EveryFixtureParsesAndRoundTripsAgainstTheFullListing) {
    fixture::UtcZone utc;
    // A missing tool only skips its own check, so every fixture is still compared through
    // nlohmann/json.
    const bool python = fixture::HaveProgram("python3");
    const bool jq = fixture::HaveProgram("jq");
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.label);
        TempDir dir;
        dir.Write("A.SHK", f.bytes);
        const RunResult json = RunTarlo({"--json", "t", "A.SHK"}, {.cwd = dir.path(), .tarloopt = f.tarloopt});
        // Both listings run with the fixture's TARLOOPT, so a salvaging read is compared with a
        // salvaging read.
        const RunResult full = RunTarlo({"tz", "A.SHK"}, {.cwd = dir.path(), .tarloopt = f.tarloopt});
        // What the reader says comes before the full listing, on standard
        // output; with the JSON, on standard error.
        std::string listing = full.out;
        std::string reader_says;
        // Warning lines and their nine-space continuation lines sit at the top of the full
        // listing's standard output; they are moved aside so the rest compares with the JSON.
        while (listing.starts_with("WARNING: ") || listing.starts_with("         ")) {
            const std::size_t end = listing.find('\n') + 1;
            reader_says += listing.substr(0, end);
            listing.erase(0, end);
        }
        EXPECT_EQ(json.status, full.status);
        EXPECT_EQ(json.err, reader_says + full.err);
        if (json.out.empty()) {
            // When the JSON run prints nothing, the full listing must have nothing left after its
            // warnings, and the fixture has no lines to compare.
            EXPECT_EQ(listing, "");  // an archive the reader refuses gives no listing at all
            continue;
        }
        std::vector<Json> lines;
        ASSERT_NO_THROW(lines = ParseLines(json.out)) << json.out;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0]["type"], "archive");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i]["type"], "record");
            EXPECT_EQ(lines[i]["index"], i - 1);
        }
        EXPECT_EQ(CanonicalDates(listing), FullListingOf(lines, std::string(f.tarloopt) == "salvage"));
        if (python) {
            EXPECT_EQ(ParsesWith(dir, json.out,
                                 "python3 -c 'import json,sys\nfor line in sys.stdin: json.loads(line)'"),
                      0);
        }
        if (jq) {
            EXPECT_EQ(ParsesWith(dir, json.out, "jq ."), 0);
        }
    }
    // The skip comes after every fixture has been checked, so all the earlier expectations still
    // count and the result only records which parser was not used.
    if (!python || !jq) GTEST_SKIP() << "python3 or jq is missing: the JSON was read by nlohmann/json alone";
}

// The key names scripts rely on, each of the type it always has.
TEST(JsonListingTest, KeysAreThoseScriptsRelyOn) {
    TempDir dir;
    dir.Write("A.SHK", fixture::Build(Assorted()));
    const RunResult result = RunTarlo({"--json", "t", "A.SHK"}, {.cwd = dir.path()});
    ASSERT_EQ(result.status, 0);
    const std::vector<Json> lines = ParseLines(result.out);
    // One archive line and one line for each of the ten records of Assorted.
    ASSERT_EQ(lines.size(), 11u);
    auto expect_keys = [](const Json& object, const std::vector<std::pair<const char*, Json::value_t>>& keys) {
        for (const auto& [key, type] : keys) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(object.contains(key));
            const Json& value = object[key];
            // Integers are allowed to be signed or unsigned, since which one nlohmann picks is
            // left to it; any key may also be null.
            const bool number = type == Json::value_t::number_unsigned;
            EXPECT_TRUE(value.is_null() || (number ? value.is_number_integer() : value.type() == type)) << value;
        }
    };
    using T = Json::value_t;
    expect_keys(lines[0], {{"type", T::string}, {"path", T::string}, {"envelope", T::string},
                           {"offset", T::number_unsigned}, {"master_version", T::number_unsigned},
                           {"records", T::number_unsigned}, {"created", T::string}, {"modified", T::string}});
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        expect_keys(lines[i],
                    {{"type", T::string}, {"index", T::number_unsigned}, {"name", T::string},
                     {"name_hex", T::string}, {"separator", T::string}, {"file_sys_id", T::number_unsigned},
                     {"access", T::number_unsigned}, {"file_type", T::number_unsigned},
                     {"file_type_name", T::string}, {"aux_type", T::number_unsigned},
                     {"storage_type", T::number_unsigned}, {"version", T::number_unsigned}, {"created", T::string},
                     {"modified", T::string}, {"archived", T::string}, {"resource_fork", T::boolean},
                     {"disk_image", T::boolean}, {"blocks", T::number_unsigned}, {"comment", T::string},
                     {"threads", T::array}});
        for (const Json& thread : lines[i]["threads"]) {
            expect_keys(thread, {{"class", T::number_unsigned}, {"kind", T::number_unsigned},
                                 {"format", T::number_unsigned}, {"format_name", T::string},
                                 {"eof", T::number_unsigned}, {"comp_eof", T::number_unsigned},
                                 {"crc", T::number_unsigned}});
        }
    }
    // A bare archive has no envelope and starts at offset 0.
    EXPECT_TRUE(lines[0]["envelope"].is_null());
    EXPECT_EQ(lines[0]["offset"], 0);
}

// Names whole, as stored, with their bytes; comments as text; the flags.
TEST(JsonListingTest, NamesCommentsAndFlagsAreWhole) {
    fixture::UtcZone utc;
    TempDir dir;
    dir.Write("A.SHK", fixture::Build(Assorted()));
    dir.Write("G.SHK", fixture::Build(GsosArchive()));
    const std::vector<Json> lines = ParseLines(RunTarlo({"--json", "t", "A.SHK"}, {.cwd = dir.path()}).out);
    ASSERT_EQ(lines.size(), 11u);
    struct Case {
        std::size_t line;
        std::string stored;  // the name's bytes as the record holds them
    } cases[] = {
        {1, "LOCKED.TXT"},
        {5, "\xC8\xC9\xC7\xC8\xAF\xC2\xC9\xD4\xD3"},  // HIGH/BITS with every high bit set
        {6, std::string("A\x01" "B\x1B[2J\x7F", 8)},
        {7, std::string("BEFORE\0AFTER", 12)},
        {8, ""},
        {9, std::string(150, 'L') + "/" + std::string(150, 'M')},
        {10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string name;
        std::string hex;
        for (char byte : c.stored) {
            // The JSON name is each stored byte with its high bit dropped, so 0xC8 becomes 'H';
            // name_hex gives the raw bytes as lowercase pairs, so 0xC8 is "c8".
            name += static_cast<char>(byte & 0x7F);
            hex += Format("%02llx", static_cast<unsigned char>(byte));
        }
        // Unlike the text listings, the JSON keeps the whole name: nothing is cut at a NUL and no
        // control character becomes '?'.
        EXPECT_EQ(lines[c.line]["name"], name);
        EXPECT_EQ(lines[c.line]["name_hex"], hex);
    }
    EXPECT_EQ(lines[5]["name"], "HIGH/BITS");
    const Json& locked = lines[1];
    EXPECT_EQ(locked["comment"], "First line\nSecond line\nThird");
    EXPECT_EQ(locked["created"], "1993-01-15T14:05:09");
    EXPECT_EQ(locked["modified"], "1994-02-28T23:59:59");
    EXPECT_EQ(locked["archived"], "2024-02-29T00:00:00");
    EXPECT_EQ(locked["access"], 0x21);
    EXPECT_EQ(locked["file_type_name"], "TXT");
    EXPECT_EQ(lines[2]["disk_image"], true);
    EXPECT_EQ(lines[2]["blocks"], 280);
    // The DOS 3.3 record is no disk image and has no comment thread, so both keys are null.
    EXPECT_TRUE(lines[3]["blocks"].is_null());
    EXPECT_TRUE(lines[3]["comment"].is_null());
    EXPECT_EQ(lines[3]["separator"], ":");
    EXPECT_EQ(lines[3]["file_type_name"], "BAS");
    EXPECT_TRUE(lines[3]["modified"].is_null());  // the 31st of April
    EXPECT_EQ(lines[4]["file_type_name"], "???");
    EXPECT_EQ(lines[4]["threads"][1]["format_name"], "[ unknown ]");
    EXPECT_EQ(lines[4]["threads"][1]["crc"], 0xBEEF);
    EXPECT_TRUE(lines[4]["archived"].is_null());  // hour 24

    const std::vector<Json> gsos = ParseLines(RunTarlo({"--json", "t", "G.SHK"}, {.cwd = dir.path()}).out);
    ASSERT_EQ(gsos.size(), 4u);
    EXPECT_EQ(gsos[1]["name"], "SYSTEM:FINDER");
    EXPECT_EQ(gsos[1]["resource_fork"], true);
    EXPECT_EQ(gsos[2]["resource_fork"], true);
    EXPECT_EQ(gsos[3]["resource_fork"], false);
    // SYSTEM:FINDER's second thread is the one expected to be compressed with LZW/2.
    EXPECT_EQ(gsos[1]["threads"][1]["format_name"], "Dynamic LZW Type II (ShrinkIt)");
}

// The reader's warnings go to standard error: standard output stays JSON.
TEST(JsonListingTest, WarningsStayOutOfTheJson) {
    Archive archive = {.records = {fixture::StoredFile("ONE", "1")}};
    archive.master_eof = 1000;
    TempDir dir;
    dir.Write("A.SHK", fixture::Build(archive));
    const RunResult result = RunTarlo({"--json", "t", "A.SHK"}, {.cwd = dir.path()});
    EXPECT_EQ(result.status, 0);
    // The real end is 48 + 64 + 3 + 16 + 1 = 132, so the stored 1000 draws the reader's warning,
    // which must go to standard error and leave standard output as JSON alone.
    EXPECT_EQ(result.err,
              "WARNING: master_eof (stored)=1000, nextposn (actual)=132\n"
              "         (master_eof will be fixed if archive is changed)\n");
    const std::vector<Json> lines = ParseLines(result.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["name"], "ONE");
}

// --json lists; with any other operation it runs nothing and fails.
TEST(JsonListingTest, OnlyTheTableOfContentsTakesJson) {
    TempDir dir;
    const std::string archive = fixture::Build({.records = {fixture::StoredFile("ONE", "1")}});
    dir.Write("A.SHK", archive);
    for (const char* word : {"v", "i", "x", "p", "a", "d", "b", "u"}) {
        SCOPED_TRACE(word);
        const RunResult result = RunTarlo({"--json", word, "A.SHK", "ONE"}, {.cwd = dir.path()});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tarlo: option '--json' goes only with t\n");
        EXPECT_EQ(result.status, 255);
        // A refused --json must not have touched the archive or created any file beside it.
        EXPECT_EQ(dir.Read("A.SHK"), archive);
        EXPECT_EQ(fixture::Listing(dir.path()), (std::set<std::string>{"A.SHK"}));
    }
    // Suboptions of t choose among the text listings; the JSON is one.
    for (const char* word : {"tv", "ta", "tz"}) {
        SCOPED_TRACE(word);
        // Each t suboption must give the same JSON as plain t.
        EXPECT_EQ(RunTarlo({"--json", word, "A.SHK"}, {.cwd = dir.path()}).out,
                  RunTarlo({"--json", "t", "A.SHK"}, {.cwd = dir.path()}).out);
    }
}

}  // namespace
