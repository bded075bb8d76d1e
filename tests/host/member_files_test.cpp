// The names of a member's host files under each set of keys, numbered
// variants, and the run's record of the names it wrote.
#include "host/member_files.h"

#include <gtest/gtest.h>

#include <string>

#include "ops/console_dialog.h"
#include "support/run_tarlo.h"

namespace tarlo {
namespace {

// Sets only these three flags; every other NameKeys field, diskSuffix among them, keeps its
// default.
NameKeys Keys(bool long_names, bool types, bool apple_double) {
    return NameKeys{.longNames = long_names, .typeSuffixes = types, .appleDouble = apple_double};
}

// Under short names the number overwrites the end of the eight-character base, so LONGNAME with 12
// becomes LONGNA12, and it goes just before the dot when the base is empty or the name ends in a
// dot. Under long names a 255-character name stays at 255: the digit takes the place of the last L
// before .TXT in one case and of the final X in the other.
TEST(MemberFiles, NumberedStemsKeepTheExtension) {
    struct Case {
        bool long_names;
        std::string stem;
        unsigned number;
        std::string numbered;
    } cases[] = {
        {false, "ANET.DOC", 1, "ANET1.DOC"},
        {false, "LONGNAME.TXT", 1, "LONGNAM1.TXT"},
        {false, "LONGNAME.TXT", 12, "LONGNA12.TXT"},
        {false, "LONGNAME", 3, "LONGNAM3"},
        {false, ".PRO", 1, "1.PRO"},
        {false, "NAME.", 2, "NAME2."},
        {true, "LONGNAME.TXT", 1, "LONGNAME1.TXT"},
        {true, std::string(251, 'L') + ".TXT", 1, std::string(250, 'L') + "1.TXT"},
        {true, "A." + std::string(253, 'X'), 7, "A." + std::string(252, 'X') + "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem + " " + std::to_string(c.number));
        const NameKeys keys = Keys(c.long_names, false, false);
        std::string stem = c.stem;
        FitStem(stem, keys);
        EXPECT_EQ(NumberedStem(stem, c.number, keys), c.numbered);
    }
    // With every key the names the keys make ("._" + stem + "#ttaaaar") still fit.
    const NameKeys keys = Keys(true, true, true);
    // The keys add ten characters, two for ._, seven for #ttaaaa and one for r, so a 255-character
    // stem is cut to 245.
    std::string stem(255, 'S');
    FitStem(stem, keys);
    EXPECT_EQ(stem.size(), 245u);
}

TEST(MemberFiles, NamesFollowTheKeys) {
    const MemberKinds data{.data_fork = true};
    const MemberKinds forked{.data_fork = true, .resource_fork = true};
    const MemberKinds only_fork{.resource_fork = true};
    const MemberKinds disk{.disk_image = true};
    // Data takes the #b3db07 suffix under types, even when there is only a fork; a fork gets its
    // own name ending in r only under types alone; appledouble adds a ._ sidecar named after the
    // data or disk name; a disk image gets .po only under types, and not again for GAMES.PO.
    struct Case {
        const char* label;
        bool types, apple_double;
        std::string stem;
        MemberKinds kinds;
        std::string data, disk, fork, sidecar;
    } cases[] = {
        {"no keys", false, false, "FINDER", forked, "FINDER", "", "", ""},
        {"no keys, only a fork", false, false, "FINDER", only_fork, "", "", "", ""},
        {"types", true, false, "FINDER", forked, "FINDER#b3db07", "", "FINDER#b3db07r", ""},
        {"types, only a fork", true, false, "FINDER", only_fork, "FINDER#b3db07", "", "FINDER#b3db07r", ""},
        {"appledouble", false, true, "FINDER", forked, "FINDER", "", "", "._FINDER"},
        {"both", true, true, "FINDER", forked, "FINDER#b3db07", "", "", "._FINDER#b3db07"},
        {"both, no fork", true, true, "FINDER", data, "FINDER#b3db07", "", "", "._FINDER#b3db07"},
        {"a disk image", true, true, "GAMES", disk, "", "GAMES.po", "", "._GAMES.po"},
        {"a disk image named .PO", true, false, "GAMES.PO", disk, "", "GAMES.PO", "", ""},
        {"a disk image without types", false, true, "GAMES", disk, "", "GAMES", "", "._GAMES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const NameKeys keys = Keys(false, c.types, c.apple_double);
        // Only the low byte of the file type and the low word of the aux type count.
        const MemberNames names = NamesFor(c.stem, 0x1B3, 0x1DB07, c.kinds, keys);
        EXPECT_EQ(names.data, c.data);
        EXPECT_EQ(names.disk, c.disk);
        EXPECT_EQ(names.fork, c.fork);
        EXPECT_EQ(names.sidecar, c.sidecar);
    }
}

// A container's extension names a disk image whatever the other keys, once.
TEST(MemberFiles, DiskImagesTakeTheirContainersExtension) {
    const MemberKinds disk{.disk_image = true};
    const struct {
        const char* suffix;
        bool types, apple_double;
        std::string stem;
        std::string disk, sidecar;
    } cases[] = {
        {".2mg", false, false, "GAMES", "GAMES.2mg", ""},
        {".2mg", true, true, "GAMES", "GAMES.2mg", "._GAMES.2mg"},
        {".do", true, false, "GAMES.DO", "GAMES.DO", ""},
        {".do", false, false, "GAMES.po", "GAMES.po.do", ""},
        {".po", false, false, "GAMES.po", "GAMES.po", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem + " " + c.suffix);
        NameKeys keys = Keys(false, c.types, c.apple_double);
        keys.diskSuffix = c.suffix;
        // Once a container suffix is set, no # suffix and no .po appear on the disk name even
        // under types; the suffix is left off only when the stem already ends in it, ignoring
        // case, so GAMES.po with .do becomes GAMES.po.do.
        const MemberNames names = NamesFor(c.stem, 0xE0, 0x8002, disk, keys);
        EXPECT_EQ(names.disk, c.disk);
        EXPECT_EQ(names.sidecar, c.sidecar);
    }
    // Long names with appledouble, so only the sidecar's ._ and the container suffix take room
    // from the stem.
    NameKeys keys = Keys(true, false, true);
    keys.diskSuffix = ".2mg";
    std::string stem(255, 'S');
    FitStem(stem, keys);
    EXPECT_EQ(stem.size(), 249u);  // room for ".2mg" and "._"
}

TEST(MemberFiles, OnlyNamesWrittenInTheRunAreNumberedAndNumbersSkipFilesOnDisk) {
    fixture::TempDir dir;
    dir.Write("ANET1.DOC", "there before");
    dir.Write("ANET.TXT", "there before");
    ExtractDirectory target(dir.path().c_str(), -1, RunDialog());
    const NameKeys keys = Keys(false, false, true);
    // Every host name a stem would give, the data name and the ._ sidecar under these keys, so
    // UniqueStem can check each one against the run's record and the disk.
    auto names = [&](const std::string& stem) { return NamesFor(stem, 4, 0, {.data_fork = true}, keys).All(); };
    RunFiles run;
    // ANET.TXT is on disk but not in the run's record, so it keeps its name.
    EXPECT_EQ(run.UniqueStem(target, {}, "ANET.TXT", keys, names), "ANET.TXT");
    run.Note({}, "ANET.DOC");
    // ANET.DOC is noted, and ANET1.DOC is on disk, so the first free number is 2.
    EXPECT_EQ(run.UniqueStem(target, {}, "ANET.DOC", keys, names), "ANET2.DOC");
    run.Note({}, "ANET2.DOC");
    EXPECT_EQ(run.UniqueStem(target, {}, "ANET.DOC", keys, names), "ANET3.DOC");
    // The record is kept per directory, so nothing noted at the top stands in the way under DOCS.
    EXPECT_EQ(run.UniqueStem(target, {"DOCS"}, "ANET.DOC", keys, names), "ANET.DOC");
    // A sidecar written in the run is in the way of its name too.
    run.Note({"DOCS"}, "._ANET.DOC");
    // The noted sidecar blocks ANET.DOC under DOCS; ANET1.DOC exists only in the top directory, so
    // DOCS can use it.
    EXPECT_EQ(run.UniqueStem(target, {"DOCS"}, "ANET.DOC", keys, names), "ANET1.DOC");
}

}  // namespace
}  // namespace tarlo
