/* The writing half of the C API: each function's main path and its errors,
 * every method, the limits, that a failure leaves no file behind, and
 * archives read back through the reader, by path and from memory, with
 * their fields and bytes. */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"

/* ---- helpers ---- */

/* A fresh directory for one case, in the scratch directory. */
static const char *fresh_dir(const char *label) {
    /* One static buffer serves every call, so each call overwrites the path returned by the
       previous one; each case calls it once and keeps the pointer only while that case runs. */
    static char dir[512];
    snprintf(dir, sizeof dir, "%s", scratch_path(label));
    /* mkdir fails on a name that already exists, so each label can be used by only one case per
       scratch directory. */
    CHECK(mkdir(dir, 0700) == 0);
    return dir;
}

/* Returns a static buffer that the next call overwrites, so a caller that needs a path across
   another in_dir call first copies it into its own array. */
static const char *in_dir(const char *dir, const char *name) {
    static char path[600];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    return path;
}

/* The number of names in dir, so that a case sees what it left behind. */
static int names_in(const char *dir) {
    int count = 0;
    DIR *listing = opendir(dir);
    struct dirent *item;
    /* A directory that cannot be listed gives -1, which matches none of the counts checked, so the
       CHECK fails instead of passing on an empty count. */
    if (listing == NULL) return -1;
    while ((item = readdir(listing)) != NULL) {
        if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0) ++count;
    }
    closedir(listing);
    return count;
}

/* Gives -1 when stat fails, as it does for a path that does not exist yet, which is how a case
   sees that an archive is not yet at its name. */
static long file_size(const char *path) {
    struct stat status;
    return stat(path, &status) == 0 ? (long)status.st_size : -1;
}

static tarlo_entry plain_entry(const char *name) {
    tarlo_entry entry;
    /* Zeroing leaves storage_type, aux_type and the modified time at zero; begin accepts these
       zeros, as every case that keeps them shows. */
    memset(&entry, 0, sizeof entry);
    entry.name = name;
    entry.name_length = strlen(name);
    entry.separator = '/';
    entry.file_sys_id = 1;
    entry.access = 0xE3;
    entry.file_type = 0x04;
    /* The fields run year, month, day, hour, minute, second, the same order good_fields relies on
       for its 2155-12-31 23:59:59. */
    entry.created = (tarlo_time){1993, 1, 15, 14, 5, 9};
    return entry;
}

/* Text that every method shrinks, and bytes that none does. */
static unsigned char text[50000];
static unsigned char noise[6000];

static void make_inputs(void) {
    static const char line[] = "The quick brown fox jumps over the lazy dog.\r";
    unsigned state = 12345;
    size_t i;
    /* The line is 45 bytes without its NUL, so byte i is line[i % 45], and the 50,000 bytes repeat
       that line with no break. */
    for (i = 0; i < sizeof text; ++i) text[i] = (unsigned char)line[i % (sizeof line - 1)];
    for (i = 0; i < sizeof noise; ++i) {
        /* A linear congruential step from the fixed seed 12345, so every call rebuilds the same
           noise and any case may call make_inputs again; each byte is taken from bits 16 to 23 of
           the state. */
        state = state * 1103515245u + 12345u;
        noise[i] = (unsigned char)(state >> 16);
    }
}

/* Closing a writer after a failure gives that failure, and dir is left empty. */
static void check_nothing_left(tarlo_writer *writer, tarlo_status failure, const char *dir) {
    /* After a failed call the writer stays failed, so close reports that same status instead of
       TARLO_OK. */
    CHECK_STATUS(tarlo_writer_close(writer), failure);
    /* Zero names means the failed archive left no file of any name in dir, neither at its own path
       nor beside it. */
    CHECK(names_in(dir) == 0);
}

/* ---- main paths ---- */

static void writes_every_method(void) {
    /* Method 1 is absent because bad_parts shows the writer refuses it with TARLO_E_UNSUPPORTED. */
    static const uint32_t methods[] = {0, 2, 3, 4, 5};
    const char *dir = fresh_dir("methods");
    const char *path = in_dir(dir, "methods.shk");
    tarlo_writer *writer = NULL;
    size_t i;
    make_inputs();
    CHECK_STATUS(tarlo_writer_open(path, &writer), TARLO_OK);
    /* A writer that has not failed reports an empty error string, not NULL. */
    CHECK(strcmp(tarlo_writer_error(writer), "") == 0);
    /* The names TEXT, NOISE and EMPTY are reused for each method, so the writer accepts 15 entries
       with only three distinct names. */
    for (i = 0; i < sizeof methods / sizeof methods[0]; ++i) {
        tarlo_entry entry = plain_entry("TEXT");
        CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
        CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DATA, methods[i], text, sizeof text), TARLO_OK);
        CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
        entry = plain_entry("NOISE");
        CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
        CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DATA, methods[i], noise, sizeof noise), TARLO_OK);
        CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
        entry = plain_entry("EMPTY");
        CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
        /* NULL with length 0 is accepted, unlike NULL with length 5 in bad_parts. */
        CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DATA, methods[i], NULL, 0), TARLO_OK);
        CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
    }
    /* Until it is closed, the archive is not at its name. */
    CHECK(file_size(path) == -1);
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_OK);
    CHECK(file_size(path) > 48);
    /* Exactly one name shows that writing leaves nothing else in dir once close succeeds. */
    CHECK(names_in(dir) == 1);
}

static void writes_forks_disks_and_comments(void) {
    /* Three 512-byte blocks, matching the storage_type of 512 and aux_type of 3 given to the DISK
       entry below. */
    static unsigned char disk[3 * 512];
    const char *dir = fresh_dir("kinds");
    tarlo_writer *writer = NULL;
    tarlo_entry entry;
    make_inputs();
    memcpy(disk, text, sizeof disk);
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "kinds.shk"), &writer), TARLO_OK);

    entry = plain_entry("FORKED");
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    /* The three parts come in the order resource, data, comment, each with its own method, and the
       comment's method is 0. */
    CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_RESOURCE, 2, noise, sizeof noise), TARLO_OK);
    CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DATA, 3, text, sizeof text), TARLO_OK);
    /* The comment's 19 bytes are the 6 of "A note", one carriage return and the 12 of "of two
       lines", so the terminating NUL is not written. */
    CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_COMMENT, 0, "A note\rof two lines", 19), TARLO_OK);
    CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);

    entry = plain_entry("DISK");
    /* storage_type is the block size and aux_type the block count, so the disk part must be
       exactly 3 × 512 = 1536 bytes. */
    entry.storage_type = 512;
    entry.aux_type = 3;
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DISK, 2, disk, sizeof disk), TARLO_OK);
    CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);

    /* Year 0 in created is accepted here, while bad_fields shows year 1899 refused, so a zero year
       is taken apart from the range check. */
    entry = plain_entry("NOTHING.GIVEN");
    entry.modified = entry.created;
    entry.created.year = 0;
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    /* An entry may end with no part given at all. */
    CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_OK);
    CHECK(names_in(dir) == 1);
}

/* ---- errors ---- */

static void null_pointers(void) {
    const char *dir = fresh_dir("nulls");
    tarlo_writer *writer = NULL;
    tarlo_entry entry = plain_entry("A");
    /* With nowhere to put a writer the open fails and nothing is handed back, so there is nothing
       to close. */
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), NULL), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_writer_begin(NULL, &entry), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_writer_part(NULL, TARLO_PART_DATA, 0, "x", 1), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_writer_end(NULL), TARLO_E_ARGUMENT);
    /* Close, error and abandon all take NULL: close reports TARLO_OK, error gives an empty string,
       and abandon returns quietly. */
    CHECK_STATUS(tarlo_writer_close(NULL), TARLO_OK);
    CHECK(strcmp(tarlo_writer_error(NULL), "") == 0);
    tarlo_writer_abandon(NULL);

    /* A failed open hands back a writer that explains. */
    CHECK_STATUS(tarlo_writer_open(NULL, &writer), TARLO_E_ARGUMENT);
    CHECK(writer != NULL && strlen(tarlo_writer_error(writer)) > 0);
    check_nothing_left(writer, TARLO_E_ARGUMENT, dir);

    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
    /* A failed begin poisons the writer, so the following close repeats TARLO_E_ARGUMENT. */
    CHECK_STATUS(tarlo_writer_begin(writer, NULL), TARLO_E_ARGUMENT);
    check_nothing_left(writer, TARLO_E_ARGUMENT, dir);
}

/* Calls in the wrong order; each poisons the writer. */
static void sequence_errors(void) {
    /* Each case lists calls made on one new writer; only the last of its count steps is expected
       to fail. */
    enum step { BEGIN, PART, END, CLOSE };
    static const struct {
        const char *label;
        enum step steps[4];
        size_t count; /* the last step fails */
    } cases[] = {
        {"part before begin", {PART}, 1},
        {"end without begin", {END}, 1},
        {"begin twice", {BEGIN, BEGIN}, 2},
        {"end twice", {BEGIN, END, END}, 3},
        {"close with an entry begun", {BEGIN, PART, CLOSE}, 3},
    };
    const char *dir = fresh_dir("sequence");
    size_t i, s;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        tarlo_writer *writer = NULL;
        tarlo_entry entry = plain_entry("A");
        /* Every case reuses a.shk, which works only because the check at the end of the loop
           proves each failure left no file behind. */
        CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
        for (s = 0; s < cases[i].count; ++s) {
            /* Steps before the last must give TARLO_OK; the last must give TARLO_E_ARGUMENT. */
            const tarlo_status want = s + 1 == cases[i].count ? TARLO_E_ARGUMENT : TARLO_OK;
            tarlo_status got = TARLO_OK;
            switch (cases[i].steps[s]) {
                case BEGIN: got = tarlo_writer_begin(writer, &entry); break;
                case PART: got = tarlo_writer_part(writer, TARLO_PART_DATA, 0, "x", 1); break;
                case END: got = tarlo_writer_end(writer); break;
                /* Close releases the writer even when it reports a failure, so the pointer is
                   cleared and the checks below are skipped for the close case. */
                case CLOSE: got = tarlo_writer_close(writer); writer = NULL; break;
            }
            check_status(got, want, cases[i].label, __FILE__, __LINE__);
        }
        if (writer != NULL) {
            /* These checks run for every case except the close one, because only there is the
               writer gone. */
            CHECK(strlen(tarlo_writer_error(writer)) > 0);
            /* Poisoned: what was fine before fails the same way now. */
            CHECK_STATUS(tarlo_writer_end(writer), TARLO_E_ARGUMENT);
            CHECK_STATUS(tarlo_writer_close(writer), TARLO_E_ARGUMENT);
        }
        /* For the close case this also shows that closing with an entry still begun leaves no
           archive. */
        CHECK(names_in(dir) == 0);
    }
}

static void bad_fields(void) {
    struct field_case {
        const char *label;
        tarlo_entry entry;
        tarlo_status want;
    };
    /* Static, so byte 1025 stays zero; the memset fills only the first 1025 bytes. */
    static char long_name[1026];
    /* There are exactly 17 FIELD_CASE uses below, so a new case needs a larger array. */
    struct field_case cases[17];
    const char *dir = fresh_dir("fields");
    size_t count = 0, i;
    memset(long_name, 'N', sizeof long_name - 1);
/* Each case starts from plain_entry("NAME") and applies its change through e, so every case
   differs from a valid entry in one field only. */
#define FIELD_CASE(label_, want_, change)          \
    do {                                          \
        cases[count].label = label_;              \
        cases[count].entry = plain_entry("NAME"); \
        { tarlo_entry *e = &cases[count].entry; change; } \
        cases[count++].want = want_;              \
    } while (0)
    FIELD_CASE("no name", TARLO_E_ARGUMENT, e->name = NULL);
    FIELD_CASE("empty name", TARLO_E_ARGUMENT, e->name_length = 0);
    /* 1025 bytes is one more than good_fields shows is accepted, and the status is TARLO_E_LIMIT
       rather than TARLO_E_ARGUMENT. */
    FIELD_CASE("name of 1,025 bytes", TARLO_E_LIMIT, (e->name = long_name, e->name_length = 1025));
    /* A stored name ends at a byte that reads as NUL: 0x00, or 0x80 once
     * its high bit is cleared. */
    FIELD_CASE("NUL inside the name", TARLO_E_ARGUMENT, (e->name = "NA\0ME", e->name_length = 5));
    /* A length of 5 counts the string's terminating NUL as the fifth name byte. */
    FIELD_CASE("NUL ending the name", TARLO_E_ARGUMENT, (e->name = "NAME", e->name_length = 5));
    FIELD_CASE("0x80 in the name", TARLO_E_ARGUMENT, (e->name = "NA\200ME", e->name_length = 5));
    /* The separator must be a single byte, 0 to 255; good_fields shows 0 is accepted. */
    FIELD_CASE("separator past a byte", TARLO_E_ARGUMENT, e->separator = 256);
    FIELD_CASE("negative separator", TARLO_E_ARGUMENT, e->separator = -1);
    /* file_sys_id and storage_type must each fit in 16 bits, so 0x10000, one past 0xFFFF, is
       refused. */
    FIELD_CASE("file_sys_id past 16 bits", TARLO_E_ARGUMENT, e->file_sys_id = 0x10000);
    FIELD_CASE("storage_type past 16 bits", TARLO_E_ARGUMENT, e->storage_type = 0x10000);
    FIELD_CASE("month 13", TARLO_E_ARGUMENT, e->created.month = 13);
    /* Modified is first copied from created so that the 31st of April is its only fault. */
    FIELD_CASE("31 April", TARLO_E_ARGUMENT, (e->modified = e->created, e->modified.month = 4, e->modified.day = 31));
    /* 1900 is divisible by 100 but not by 400, so it has no 29 February; good_fields shows that
       2000, divisible by 400, does. */
    FIELD_CASE("29 February 1900", TARLO_E_ARGUMENT, (e->created = (tarlo_time){1900, 2, 29, 0, 0, 0}));
    FIELD_CASE("hour 24", TARLO_E_ARGUMENT, e->created.hour = 24);
    FIELD_CASE("second 60", TARLO_E_ARGUMENT, e->created.second = 60);
    /* Years 1899 and 2156 lie just outside the range, whose top year 2155 good_fields accepts. */
    FIELD_CASE("year 1899", TARLO_E_ARGUMENT, e->created.year = 1899);
    FIELD_CASE("year 2156", TARLO_E_ARGUMENT, e->created.year = 2156);
#undef FIELD_CASE
    for (i = 0; i < count; ++i) {
        tarlo_writer *writer = NULL;
        CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
        check_status(tarlo_writer_begin(writer, &cases[i].entry), cases[i].want, cases[i].label, __FILE__, __LINE__);
        /* close reports the same status begin gave, and dir stays empty. */
        check_nothing_left(writer, cases[i].want, dir);
    }
}

/* Dates at the edges of what is taken. */
static void good_fields(void) {
    const char *dir = fresh_dir("good-fields");
    tarlo_writer *writer = NULL;
    /* The name is 1024 bytes with no terminating NUL, since the writer takes its length from
       name_length. */
    static char longest[1024];
    tarlo_entry entry = plain_entry("LEAP");
    memset(longest, 'L', sizeof longest);
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
    entry.created = (tarlo_time){2000, 2, 29, 0, 0, 0};
    entry.modified = (tarlo_time){2155, 12, 31, 23, 59, 59};
    /* A separator of 0 is at the low edge of the byte range that bad_fields enforces. */
    entry.separator = 0;
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
    /* The empty name only seeds the other fields; it is replaced before begin is called. */
    entry = plain_entry("");
    entry.name = longest;
    entry.name_length = sizeof longest;
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_OK);
    CHECK(names_in(dir) == 1);
}

static void bad_parts(void) {
    /* part is an int, not a tarlo_part, so the table can hold values such as -1 and 4 that lie
       outside the enum. */
    struct step {
        int part;
        uint32_t method;
        const void *data;
        size_t length;
    };
    static const struct {
        const char *label;
        unsigned storage_type, aux_type;
        struct step steps[3];
        size_t count; /* the last step fails */
        tarlo_status want;
    } cases[] = {
        {"no such part", 0, 0, {{4, 0, "x", 1}}, 1, TARLO_E_ARGUMENT},
        {"negative part", 0, 0, {{-1, 0, "x", 1}}, 1, TARLO_E_ARGUMENT},
        {"no data for a length", 0, 0, {{TARLO_PART_DATA, 0, NULL, 5}}, 1, TARLO_E_ARGUMENT},
        {"data twice", 0, 0, {{TARLO_PART_DATA, 0, "x", 1}, {TARLO_PART_DATA, 0, "y", 1}}, 2, TARLO_E_ARGUMENT},
        {"comment twice", 0, 0, {{TARLO_PART_COMMENT, 0, "x", 1}, {TARLO_PART_COMMENT, 0, "y", 1}}, 2,
         TARLO_E_ARGUMENT},
        {"disk after data", 512, 1, {{TARLO_PART_DATA, 0, "x", 1}, {TARLO_PART_DISK, 0, text, 512}}, 2,
         TARLO_E_ARGUMENT},
        {"data after disk", 512, 1, {{TARLO_PART_DISK, 0, text, 512}, {TARLO_PART_DATA, 0, "x", 1}}, 2,
         TARLO_E_ARGUMENT},
        {"resource after disk", 512, 1, {{TARLO_PART_DISK, 0, text, 512}, {TARLO_PART_RESOURCE, 0, "x", 1}}, 2,
         TARLO_E_ARGUMENT},
        {"disk of part of a block", 512, 1, {{TARLO_PART_DISK, 0, text, 500}}, 1, TARLO_E_ARGUMENT},
        {"disk of other than aux_type blocks", 512, 2, {{TARLO_PART_DISK, 0, text, 512}}, 1, TARLO_E_ARGUMENT},
        {"disk of 512-byte blocks by storage_type 2", 2, 2, {{TARLO_PART_DISK, 0, text, 4}}, 1, TARLO_E_ARGUMENT},
        {"SQueeze", 0, 0, {{TARLO_PART_DATA, 1, "x", 1}}, 1, TARLO_E_UNSUPPORTED},
        {"method 6", 0, 0, {{TARLO_PART_DATA, 6, "x", 1}}, 1, TARLO_E_UNSUPPORTED},
        {"method 1 for a comment", 0, 0, {{TARLO_PART_COMMENT, 1, "x", 1}}, 1, TARLO_E_UNSUPPORTED},
    };
    /* Each case opens a writer and begins an entry with that case's storage_type and aux_type, so
       any failure comes from tarlo_writer_part. */
    const char *dir = fresh_dir("parts");
    size_t i, s;
    /* The disk cases take 512 or 500 bytes from text, so text must be filled before they run. */
    make_inputs();
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        tarlo_writer *writer = NULL;
        tarlo_entry entry = plain_entry("A");
        entry.storage_type = cases[i].storage_type;
        entry.aux_type = cases[i].aux_type;
        CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
        CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
        for (s = 0; s < cases[i].count; ++s) {
            const struct step *step = &cases[i].steps[s];
            /* Earlier steps must succeed; only the last gives the case's status, which is
               TARLO_E_ARGUMENT for bad order or shape and TARLO_E_UNSUPPORTED for methods. */
            const tarlo_status want = s + 1 == cases[i].count ? cases[i].want : TARLO_OK;
            check_status(tarlo_writer_part(writer, (tarlo_part)step->part, step->method, step->data, step->length),
                         want, cases[i].label, __FILE__, __LINE__);
        }
        /* The failed part leaves an explanation in the writer's error string. */
        CHECK(strlen(tarlo_writer_error(writer)) > 0);
        check_nothing_left(writer, cases[i].want, dir);
    }
}

static void existing_paths(void) {
    const char *dir = fresh_dir("existing");
    tarlo_writer *writer = NULL;
    char path[600];
    FILE *file;
    /* The path is copied out of in_dir's static buffer so that later calls cannot overwrite it. */
    snprintf(path, sizeof path, "%s", in_dir(dir, "a.shk"));

    /* There at the start. */
    file = fopen(path, "w");
    CHECK(file != NULL && fputs("keep", file) >= 0 && fclose(file) == 0);
    /* An existing file at the path makes open fail with TARLO_E_IO, and the error text says so
       with the word "exists". */
    CHECK_STATUS(tarlo_writer_open(path, &writer), TARLO_E_IO);
    CHECK(strstr(tarlo_writer_error(writer), "exists") != NULL);
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_E_IO);
    /* The file is removed so the second half can open the path while it is free. */
    CHECK(unlink(path) == 0);

    /* Made while the archive was written: it is kept, and the archive goes. */
    CHECK_STATUS(tarlo_writer_open(path, &writer), TARLO_OK);
    file = fopen(path, "w");
    CHECK(file != NULL && fputs("keep", file) >= 0 && fclose(file) == 0);
    /* At close the writer finds the path taken, fails with TARLO_E_IO, and keeps its hands off the
       four bytes of "keep". */
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_E_IO);
    CHECK(file_size(path) == 4);
    /* One name is left, the kept file, so the unfinished archive was removed and not left under
       another name. */
    CHECK(names_in(dir) == 1);
}

static void unwritable_places(void) {
    const char *dir = fresh_dir("unwritable");
    tarlo_writer *writer = NULL;
    char path[600];
    FILE *file;
    /* A missing parent directory makes open fail with TARLO_E_IO. */
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "missing/a.shk"), &writer), TARLO_E_IO);
    check_nothing_left(writer, TARLO_E_IO, dir);

    /* A directory that is a file (root may write anywhere else). */
    snprintf(path, sizeof path, "%s", in_dir(dir, "plain"));
    file = fopen(path, "w");
    CHECK(file != NULL && fclose(file) == 0);
    /* Since plain is an ordinary file, no path below it can be created, even by root. */
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "plain/a.shk"), &writer), TARLO_E_IO);
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_E_IO);
    /* Only the file plain remains; neither failed open left anything. */
    CHECK(names_in(dir) == 1);
}

/* ---- limits ---- */

static void part_limits(void) {
    /* Only one byte is readable, so the call below passes only if the writer refuses the length
       without reading the data. */
    static const unsigned char never_read[1];
    const char *dir = fresh_dir("part-limits");
    tarlo_writer *writer = NULL;
    tarlo_entry entry = plain_entry("HUGE");

    /* Stored, a part that would take the archive past 4 GiB is refused before it is read. */
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    /* 0xFFFFFFF0 is 2^32 - 16, so with any header bytes of the archive itself the total would pass
       4 GiB. */
    CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DATA, 0, never_read, (size_t)0xFFFFFFF0u), TARLO_E_LIMIT);
    check_nothing_left(writer, TARLO_E_LIMIT, dir);

    /* A part's length is 32 bits, whatever the method. */
    if (SIZE_MAX > 0xFFFFFFFFu) {
        const size_t beyond = (size_t)0xFFFFFFFFu + 1u;
        CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
        CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
        /* A method that compresses, here 2, does not lift the 32-bit limit on the length given. */
        CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_RESOURCE, 2, never_read, beyond), TARLO_E_LIMIT);
        check_nothing_left(writer, TARLO_E_LIMIT, dir);
    }
}

static void entry_limit(void) {
    const char *dir = fresh_dir("entry-limit");
    tarlo_writer *writer = NULL;
    tarlo_entry entry = plain_entry("E");
    long written;
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
    /* The loop stops at the first failure, so written counts the entries that were fully written. */
    for (written = 0; written < 65535; ++written) {
        if (tarlo_writer_begin(writer, &entry) != TARLO_OK || tarlo_writer_end(writer) != TARLO_OK) break;
    }
    CHECK(written == 65535);
    /* The 65,536th entry is refused with TARLO_E_LIMIT, and the writer is left failed. */
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_E_LIMIT);
    check_nothing_left(writer, TARLO_E_LIMIT, dir);
}

/* Abandoned, an archive leaves nothing, whatever it held. */
static void abandon_leaves_nothing(void) {
    const char *dir = fresh_dir("abandon");
    tarlo_writer *writer = NULL;
    tarlo_entry entry = plain_entry("A");
    CHECK_STATUS(tarlo_writer_open(in_dir(dir, "a.shk"), &writer), TARLO_OK);
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DATA, 2, "abc", 3), TARLO_OK);
    CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
    CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
    /* An entry is still begun at this point, and abandoning returns no status. */
    tarlo_writer_abandon(writer);
    CHECK(names_in(dir) == 0);
}

/* ---- through the reader ---- */

enum { MEMBERS = 20, PARTS = 4 };

/* A part as given to the writer; bytes point into text, noise or comment and are not owned. */
struct written_part {
    int present;
    uint32_t method;
    const unsigned char *bytes;
    size_t length;
};

struct member {
    char name[32];
    uint32_t storage_type, aux_type; /* the block size and count of a disk image */
    tarlo_time created, modified;
    struct written_part parts[PARTS];
};

/* The carriage return separates the comment's two lines; sizeof comment - 1 leaves out the NUL. */
static const char comment[] = "Written by the API test.\rSecond line.";

/* parts is indexed by the tarlo_part value, so each value used must be below PARTS. */
static void set_part(struct member *member, tarlo_part part, uint32_t method, const void *bytes, size_t length) {
    member->parts[part].present = 1;
    member->parts[part].method = method;
    member->parts[part].bytes = bytes;
    member->parts[part].length = length;
}

/* For each method: a file with a resource fork and a comment, a disk image,
 * and a file of bytes the method cannot shrink; then an empty entry. */
static size_t plan_members(struct member *members) {
    static const uint32_t methods[] = {0, 2, 3, 4, 5};
    size_t count = 0, i;
    /* Zeroing leaves every part absent, the times all zero and storage_type 0 wherever
       plan_members does not set them. */
    memset(members, 0, sizeof(struct member) * MEMBERS);
    for (i = 0; i < sizeof methods / sizeof methods[0]; ++i) {
        const uint32_t method = methods[i];
        /* Three members per method, always in the order forked, disk, noisy; five methods give 15,
           and EMPTY makes 16, which fits within MEMBERS. */
        struct member *forked = &members[count++], *disk = &members[count++], *noisy = &members[count++];
        snprintf(forked->name, sizeof forked->name, "FORKED/M%u", (unsigned)method);
        /* For i from 0 to 4 the years are 1988, 1992, 1996, 2000 and 2004, all leap years, so 29
           February is valid in each. */
        forked->created = (tarlo_time){1988 + 4 * (int)i, 2, 29, 1, 2, 3};
        forked->modified = (tarlo_time){2024, 12, 31, 23, 59, 59};
        /* Subtracting i gives each method its own data length, 50,000 down to 49,996, and gives
           the resource fork 1000 up to 1004. */
        set_part(forked, TARLO_PART_DATA, method, text, sizeof text - i);
        set_part(forked, TARLO_PART_RESOURCE, method, noise, 1000 + i);
        set_part(forked, TARLO_PART_COMMENT, method, comment, sizeof comment - 1);
        snprintf(disk->name, sizeof disk->name, "DISK%u", (unsigned)method);
        disk->storage_type = 512;
        disk->aux_type = 40;
        /* 40 blocks of 512 bytes are 20,480 bytes, matching aux_type 40 and storage_type 512. */
        set_part(disk, TARLO_PART_DISK, method, text, 40 * 512);
        snprintf(noisy->name, sizeof noisy->name, "NOISE%u", (unsigned)method);
        set_part(noisy, TARLO_PART_DATA, method, noise, sizeof noise);
    }
    /* EMPTY gets no parts and zero times; check_archive expects it to read back with an empty data
       fork. */
    strcpy(members[count++].name, "EMPTY");
    return count;
}

static void write_members(const char *path, const struct member *members, size_t count) {
    tarlo_writer *writer = NULL;
    size_t i;
    int part;
    CHECK_STATUS(tarlo_writer_open(path, &writer), TARLO_OK);
    for (i = 0; i < count; ++i) {
        tarlo_entry entry;
        memset(&entry, 0, sizeof entry);
        entry.name = members[i].name;
        entry.name_length = strlen(members[i].name);
        entry.separator = '/';
        entry.file_sys_id = 1;
        /* access and file_type differ from plain_entry's, so the readback checks fields that this
           function alone sets. */
        entry.access = 0xC3;
        entry.file_type = 0xB3;
        entry.aux_type = members[i].aux_type;
        entry.storage_type = members[i].storage_type;
        entry.created = members[i].created;
        entry.modified = members[i].modified;
        CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
        /* Parts are written in the order of their index, and absent ones are skipped. */
        for (part = 0; part < PARTS; ++part) {
            const struct written_part *given = &members[i].parts[part];
            if (!given->present) continue;
            check_status(tarlo_writer_part(writer, (tarlo_part)part, given->method, given->bytes, given->length),
                         TARLO_OK, members[i].name, __FILE__, __LINE__);
        }
        CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
    }
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_OK);
}

/* Compared one field at a time, since C has no == for structs. */
static int same_time(tarlo_time a, tarlo_time b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

/* Reads a part whole, a few bytes at a time, and compares it. */
static void check_part_bytes(tarlo_archive *archive, size_t index, tarlo_part part, const unsigned char *bytes,
                             size_t length, const char *label) {
    tarlo_reader *reader = NULL;
    /* With a 1000-byte buffer a long part needs many reads; the 50,000 bytes of text take 50 full
       reads and one that returns 0. */
    unsigned char buffer[1000];
    size_t at = 0, got = 0;
    int same = 1;
    /* If the part cannot be opened, the failure is reported and there is no reader to close. */
    if (!check_status(tarlo_part_open(archive, index, part, &reader), TARLO_OK, label, __FILE__, __LINE__)) return;
    do {
        if (!check_status(tarlo_read(reader, buffer, sizeof buffer, &got), TARLO_OK, label, __FILE__, __LINE__)) break;
        /* The length test comes first and short-circuits memcmp, so a part longer than expected
           never reads past bytes. */
        if (at + got > length || memcmp(buffer, bytes + at, got) != 0) same = 0;
        at += got;
    } while (got > 0 && same);
    /* Besides matching, the part must be exactly length bytes; for length 0 the first read gives
       0, and at == 0 == length. */
    check_that(same && at == length, label, __FILE__, __LINE__);
    tarlo_reader_close(reader);
}

static void check_archive(tarlo_archive *archive, const struct member *members, size_t count) {
    size_t i, bad_index = 99;
    int part;
    CHECK(tarlo_archive_format(archive) == TARLO_FORMAT_NUFX);
    CHECK(tarlo_entry_count(archive) == count);
    /* The loop is bounded by both counts, so a short archive reports its failures without reading
       past its last entry. */
    for (i = 0; i < count && i < tarlo_entry_count(archive); ++i) {
        const struct member *member = &members[i];
        const int forked = member->parts[TARLO_PART_RESOURCE].present;
        tarlo_entry entry;
        if (!check_status(tarlo_entry_get(archive, i, &entry), TARLO_OK, member->name, __FILE__, __LINE__)) continue;
        check_that(entry.name_length == strlen(member->name) && strcmp(entry.name, member->name) == 0, member->name,
                   __FILE__, __LINE__);
        check_that(entry.separator == '/' && entry.file_sys_id == 1 && entry.access == 0xC3 &&
                       entry.file_type == 0xB3 && entry.aux_type == member->aux_type,
                   member->name, __FILE__, __LINE__);
        /* A record with a resource fork has storage type 5. */
        check_that(entry.storage_type == (forked ? 5u : member->storage_type), member->name, __FILE__, __LINE__);
        check_that(same_time(entry.created, member->created) && same_time(entry.modified, member->modified),
                   member->name, __FILE__, __LINE__);
        for (part = 0; part < PARTS; ++part) {
            const struct written_part *given = &member->parts[part];
            /* An entry given neither data nor a disk image holds an empty data fork. */
            const int empty_fork =
                part == TARLO_PART_DATA && !given->present && !member->parts[TARLO_PART_DISK].present;
            /* Only EMPTY takes this path, since every other member has either data or a disk
               image. */
            if (empty_fork) {
                check_that(entry.has_part[part] && entry.part_length[part] == 0, member->name, __FILE__, __LINE__);
                continue;
            }
            /* For other parts, presence must match what was given, so a disk member shows no data
               fork. */
            check_that(entry.has_part[part] == given->present, member->name, __FILE__, __LINE__);
            if (!given->present) continue;
            check_that(entry.part_length[part] == given->length, member->name, __FILE__, __LINE__);
            /* Bytes a method does not shrink are stored; a comment always is. */
            check_that(part == TARLO_PART_COMMENT ? entry.part_method[part] == 0
                                                  : entry.part_method[part] == given->method ||
                                                        entry.part_method[part] == 0,
                       member->name, __FILE__, __LINE__);
            check_part_bytes(archive, i, (tarlo_part)part, given->bytes, given->length, member->name);
        }
    }
    CHECK_STATUS(tarlo_test(archive, &bad_index), TARLO_OK);
}

static void round_trip(void) {
    static struct member members[MEMBERS];
    const size_t count = plan_members(members);
    tarlo_archive *archive = NULL;
    unsigned char *bytes;
    size_t size = 0;
    FILE *file;
    long length = 0;
    char path[600];
    make_inputs();
    /* The path comes straight from scratch_path rather than from fresh_dir, so it is not tied to
       any case's directory. */
    snprintf(path, sizeof path, "%s", scratch_path("round.shk"));
    write_members(path, members, count);

    CHECK_STATUS(tarlo_open(path, &archive), TARLO_OK);
    /* Every check is skipped if the archive did not open, and the failure is reported once above. */
    if (archive != NULL) check_archive(archive, members, count);
    tarlo_close(archive);

    file = fopen(path, "rb");
    if (!CHECK(file != NULL)) return;
    /* The file's length comes from seeking to its end; a length of 0 fails the check. */
    CHECK(fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) > 0 && fseek(file, 0, SEEK_SET) == 0);
    size = (size_t)length;
    bytes = malloc(size);
    CHECK(bytes != NULL && fread(bytes, 1, size, file) == size);
    fclose(file);
    /* Reset so that a failed open from memory cannot leave the closed archive's pointer behind. */
    archive = NULL;
    CHECK_STATUS(tarlo_open_memory(bytes, size, &archive), TARLO_OK);
    if (archive != NULL) check_archive(archive, members, count);
    tarlo_close(archive);
    /* Freed only after tarlo_close, the last use of the archive read from these bytes. */
    free(bytes);
}

/* Every method's most distinctive inputs, one entry each, back byte for byte. */
static void every_method_every_length(void) {
    static const uint32_t methods[] = {0, 2, 3, 4, 5};
    /* The lengths lie on each side of 4096, and 12289 is 3 × 4096 + 1. */
    static const size_t lengths[] = {0, 1, 4095, 4096, 4097, 12289};
    char path[600];
    /* Entries are written method by method, six lengths each, so the read loop below counts index
       in the same order: method m with length l is entry m × 6 + l. */
    size_t m, l, index = 0;
    tarlo_writer *writer = NULL;
    tarlo_archive *archive = NULL;
    make_inputs();
    snprintf(path, sizeof path, "%s", scratch_path("lengths.shk"));
    CHECK_STATUS(tarlo_writer_open(path, &writer), TARLO_OK);
    for (m = 0; m < sizeof methods / sizeof methods[0]; ++m) {
        for (l = 0; l < sizeof lengths / sizeof lengths[0]; ++l) {
            tarlo_entry entry;
            /* Every other field stays zero, including a separator and file_sys_id of 0, which
               begin accepts. */
            memset(&entry, 0, sizeof entry);
            entry.name = "LENGTH";
            entry.name_length = 6;
            CHECK_STATUS(tarlo_writer_begin(writer, &entry), TARLO_OK);
            CHECK_STATUS(tarlo_writer_part(writer, TARLO_PART_DATA, methods[m], text, lengths[l]), TARLO_OK);
            CHECK_STATUS(tarlo_writer_end(writer), TARLO_OK);
        }
    }
    CHECK_STATUS(tarlo_writer_close(writer), TARLO_OK);
    CHECK_STATUS(tarlo_open(path, &archive), TARLO_OK);
    for (m = 0; m < sizeof methods / sizeof methods[0]; ++m) {
        for (l = 0; l < sizeof lengths / sizeof lengths[0]; ++l) {
            char label[64];
            snprintf(label, sizeof label, "method %u, %u bytes", (unsigned)methods[m], (unsigned)lengths[l]);
            check_part_bytes(archive, index++, TARLO_PART_DATA, text, lengths[l], label);
        }
    }
    /* tarlo_test also accepts NULL where check_archive passes a pointer. */
    CHECK_STATUS(tarlo_test(archive, NULL), TARLO_OK);
    tarlo_close(archive);
}

int main(int argc, char **argv) {
    static const struct test_case cases[] = {
        {"writes every method", writes_every_method},
        {"writes forks, disks and comments", writes_forks_disks_and_comments},
        {"null pointers", null_pointers},
        {"sequence errors", sequence_errors},
        {"bad fields", bad_fields},
        {"good fields", good_fields},
        {"bad parts", bad_parts},
        {"existing paths", existing_paths},
        {"unwritable places", unwritable_places},
        {"part limits", part_limits},
        {"entry limit", entry_limit},
        {"abandon leaves nothing", abandon_leaves_nothing},
        {"round trip through the reader", round_trip},
        {"every method, every length", every_method_every_length},
    };
    /* run_cases takes argc and argv along with the table of named cases. */
    return run_cases(argc, argv, cases, sizeof cases / sizeof cases[0]);
}
