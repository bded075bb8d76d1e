/* The reading half of the C API: opening by path and from memory, in every
 * envelope and as plain Binary II; the entries; every part of every method
 * read in pieces of several sizes and compared with the bytes extraction
 * writes; and the errors of each function. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"

/* A piece of 1 byte crosses every boundary a decoder has, 7 falls out of step with any block size,
   and 200000 asks for more than any part checked in this file holds, so one call may take a whole
   part. */
static const size_t piece_sizes[] = {1, 7, 4096, 200000};

/* Whether a fixture file exists. */
static int have_fixture(const char *name) {
    /* Opening for reading is the test of existence, so an expect file that exists but cannot be
       opened counts as absent and its part is skipped. */
    FILE *file = fopen(fixture_path(name), "rb");
    if (file == NULL) return 0;
    fclose(file);
    return 1;
}

/* Opens a fixture by path or, with from_memory, over its bytes (which
 * *bytes then holds, for the caller to free after tarlo_close). */
static tarlo_status open_fixture(const char *name, int from_memory, tarlo_archive **archive, unsigned char **bytes) {
    size_t size = 0;
    *bytes = NULL;
    /* By path, *bytes stays NULL, so the caller's free(bytes) after tarlo_close does nothing. */
    if (!from_memory) return tarlo_open(fixture_path(name), archive);
    *bytes = read_fixture(name, &size);
    /* A fixture that cannot be read gives TARLO_E_IO with a NULL archive, which the caller's
       CHECK_STATUS then reports. */
    if (*bytes == NULL) {
        *archive = NULL;
        return TARLO_E_IO;
    }
    return tarlo_open_memory(*bytes, size, archive);
}

/* Reads the whole part in pieces of piece bytes into a malloc'd buffer. */
static tarlo_status read_part(tarlo_archive *archive, size_t index, tarlo_part part, size_t piece,
                              unsigned char **data, size_t *length) {
    tarlo_reader *reader = NULL;
    /* The buffer starts at 64 KiB and only ever grows. */
    size_t room = 1 << 16;
    /* The buffer is allocated even when the part fails to open, so the caller frees *data on every
       path. */
    tarlo_status status = tarlo_part_open(archive, index, part, &reader);
    *data = malloc(room);
    *length = 0;
    if (status != TARLO_OK) return status;
    for (;;) {
        size_t got = 0;
        /* Growth keeps room for a whole piece after the bytes already read: with room 65536,
           length 65536 and pieces of 4096, room becomes 135168; a first piece of 200000 makes room
           331072 at once. */
        if (room - *length < piece) {
            room = room * 2 + piece;
            *data = realloc(*data, room);
        }
        status = tarlo_read(reader, *data + *length, piece, &got);
        /* A read of zero bytes is the end of the part; a failing status also stops the loop and is
           what the function returns. */
        if (status != TARLO_OK || got == 0) break;
        /* A read must never report more bytes than it was asked for. */
        CHECK(got <= piece);
        *length += got;
    }
    /* The reader is closed both at the end and after an error. */
    tarlo_reader_close(reader);
    return status;
}

/* Every part of every entry of the fixture equals its expected bytes, read
 * in pieces of every size, by path and from memory. */
static void check_parts_of(const char *name) {
    int from_memory;
    /* The first pass opens by path, the second over the file's bytes in memory. */
    for (from_memory = 0; from_memory <= 1; ++from_memory) {
        tarlo_archive *archive = NULL;
        unsigned char *bytes = NULL;
        size_t index, count;
        CHECK_STATUS(open_fixture(name, from_memory, &archive, &bytes), TARLO_OK);
        count = tarlo_entry_count(archive);
        CHECK(count > 0);
        for (index = 0; index < count; ++index) {
            tarlo_entry entry;
            int part;
            CHECK_STATUS(tarlo_entry_get(archive, index, &entry), TARLO_OK);
            for (part = 0; part < 4; ++part) {
                char expect_name[256];
                unsigned char *expected;
                size_t expected_size = 0, piece;
                /* The name follows the fixture writer's "expect/<fixture>-<entry>-<part>":
                   "expect/methods.shk-6-1" is the resource fork of entry 6, DIR:FORKED. */
                sprintf(expect_name, "expect/%s-%u-%d", name, (unsigned)index, part);
                /* Parts with no expect file are not read at all, so damaged parts never reach this
                   loop. */
                if (!have_fixture(expect_name)) continue;
                /* A part with expected bytes must be one the entry reports having. */
                CHECK(entry.has_part[part]);
                expected = read_fixture(expect_name, &expected_size);
                /* Comment parts are excused from the length check; only the bytes read from them
                   must match. */
                CHECK(entry.part_length[part] == expected_size || part == TARLO_PART_COMMENT);
                for (piece = 0; piece < sizeof piece_sizes / sizeof piece_sizes[0]; ++piece) {
                    unsigned char *data = NULL;
                    size_t length = 0;
                    CHECK_STATUS(read_part(archive, index, (tarlo_part)part, piece_sizes[piece], &data, &length),
                                 TARLO_OK);
                    /* CHECK gives back whether it held, so a mismatch also prints which fixture,
                       entry, part and piece size failed. */
                    if (!CHECK(length == expected_size && memcmp(data, expected, length) == 0)) {
                        fprintf(stderr, "  %s entry %u part %d, pieces of %u\n", name, (unsigned)index, part,
                                (unsigned)piece_sizes[piece]);
                    }
                    free(data);
                }
                free(expected);
            }
        }
        /* With every part read correctly, testing the whole archive must pass as well. */
        CHECK_STATUS(tarlo_test(archive, NULL), TARLO_OK);
        tarlo_close(archive);
        /* The fixture's bytes are freed only after the archive over them is closed. */
        free(bytes);
    }
}

static void every_method_and_part(void) {
    check_parts_of("methods.shk");
    check_parts_of("rich.shk");
    check_parts_of("low_eof_disk.shk");
}

static void every_envelope(void) {
    /* The same rich archive, wrapped in Binary II, behind a MacBinary header, and behind 3000
       bytes of program. */
    static const char *const names[] = {"rich.bxy", "rich.macbin", "rich.sea"};
    size_t i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        tarlo_archive *archive = NULL;
        CHECK_STATUS(tarlo_open(fixture_path(names[i]), &archive), TARLO_OK);
        CHECK(tarlo_archive_format(archive) == TARLO_FORMAT_NUFX);
        /* Each wrapping must still be found as NuFX with all seven entries: six with text and one
           disk image. */
        CHECK(tarlo_entry_count(archive) == 7);
        tarlo_close(archive);
        check_parts_of(names[i]);
    }
}

static void version_and_words(void) {
    /* The eight named statuses, then two values outside them that must still get text. */
    static const tarlo_status statuses[] = {TARLO_OK, TARLO_E_IO, TARLO_E_NOT_ARCHIVE, TARLO_E_DAMAGED,
                                            TARLO_E_UNSUPPORTED, TARLO_E_NOMEM, TARLO_E_ARGUMENT, TARLO_E_LIMIT,
                                            (tarlo_status)-99, (tarlo_status)42};
    size_t i, j;
    CHECK(strcmp(tarlo_version(), "1.1.0") == 0);
    for (i = 0; i < sizeof statuses / sizeof statuses[0]; ++i) {
        const char *text = tarlo_status_text(statuses[i]);
        CHECK(text != NULL && text[0] != '\0');
        /* Each status known has words of its own. */
        for (j = 0; j < i && j < 8; ++j) CHECK(i >= 8 || strcmp(text, tarlo_status_text(statuses[j])) != 0);
    }
}

static void the_entries_fields(void) {
    tarlo_archive *archive = NULL;
    tarlo_entry entry;
    CHECK_STATUS(tarlo_open(fixture_path("methods.shk"), &archive), TARLO_OK);
    CHECK(tarlo_archive_format(archive) == TARLO_FORMAT_NUFX);
    /* Eleven records: METHOD0 to METHOD5, DIR:FORKED, DISK.LZW2, DISK.STORED, HIGH.BITS and EMPTY. */
    CHECK(tarlo_entry_count(archive) == 11);
    /* Entry 3 is METHOD3, 20000 bytes of prose packed by format 3; records built without dates
       report year 0. */
    CHECK_STATUS(tarlo_entry_get(archive, 3, &entry), TARLO_OK);
    CHECK(strcmp(entry.name, "METHOD3") == 0 && entry.name_length == 7);
    CHECK(entry.has_part[TARLO_PART_DATA] && !entry.has_part[TARLO_PART_RESOURCE]);
    CHECK(!entry.has_part[TARLO_PART_DISK] && !entry.has_part[TARLO_PART_COMMENT]);
    CHECK(entry.part_method[TARLO_PART_DATA] == 3 && entry.part_length[TARLO_PART_DATA] == 20000);
    CHECK(entry.created.year == 0 && entry.modified.year == 0);

    /* Entry 6 carries every field the fixture writer sets on DIR:FORKED. */
    CHECK_STATUS(tarlo_entry_get(archive, 6, &entry), TARLO_OK);
    CHECK(strcmp(entry.name, "DIR:FORKED") == 0 && entry.separator == ':');
    CHECK(entry.file_sys_id == 1 && entry.access == 0xC3 && entry.file_type == 0xB3);
    CHECK(entry.aux_type == 0xDB07 && entry.storage_type == 5);
    CHECK(entry.created.year == 1993 && entry.created.month == 1 && entry.created.day == 15);
    CHECK(entry.created.hour == 14 && entry.created.minute == 5 && entry.created.second == 9);
    CHECK(entry.modified.year == 2001 && entry.modified.month == 12 && entry.modified.day == 31);
    CHECK(entry.modified.hour == 23 && entry.modified.minute == 59 && entry.modified.second == 58);
    CHECK(entry.has_part[TARLO_PART_DATA] && entry.has_part[TARLO_PART_RESOURCE]);
    CHECK(entry.has_part[TARLO_PART_COMMENT] && !entry.has_part[TARLO_PART_DISK]);
    CHECK(entry.part_method[TARLO_PART_RESOURCE] == 2 && entry.part_method[TARLO_PART_COMMENT] == 0);
    /* The comment "First line\rsecond\r" is 10 + 1 + 6 + 1 = 18 bytes. */
    CHECK(entry.part_length[TARLO_PART_COMMENT] == 18);

    /* A disk image is as long as its blocks, whatever thread_eof says. */
    CHECK_STATUS(tarlo_entry_get(archive, 7, &entry), TARLO_OK);
    CHECK(entry.has_part[TARLO_PART_DISK] && !entry.has_part[TARLO_PART_DATA]);
    /* Entry 7 is DISK.LZW2, written with a thread_eof of 0, yet its 4 blocks of 512 give 2048. */
    CHECK(entry.part_length[TARLO_PART_DISK] == 2048 && entry.part_method[TARLO_PART_DISK] == 3);

    /* Entry 9 was written with high bits set on its name and must read as plain text. */
    CHECK_STATUS(tarlo_entry_get(archive, 9, &entry), TARLO_OK);
    CHECK(strcmp(entry.name, "HIGH.BITS") == 0);
    tarlo_close(archive);

    /* A name from a filename thread. */
    CHECK_STATUS(tarlo_open(fixture_path("rich.shk"), &archive), TARLO_OK);
    CHECK_STATUS(tarlo_entry_get(archive, 6, &entry), TARLO_OK);
    /* Entry 6 of the rich archive is its disk image of 1024 bytes. */
    CHECK(strcmp(entry.name, "SUB/DISK.IMAGE") == 0 && entry.part_length[TARLO_PART_DISK] == 1024);
    CHECK_STATUS(tarlo_entry_get(archive, 0, &entry), TARLO_OK);
    CHECK(strcmp(entry.name, "DOCS/STORED") == 0 && entry.has_part[TARLO_PART_COMMENT]);
    tarlo_close(archive);
}

static void plain_binary_ii(void) {
    tarlo_archive *archive = NULL;
    tarlo_entry entry;
    CHECK_STATUS(tarlo_open(fixture_path("plain.bny"), &archive), TARLO_OK);
    CHECK(tarlo_archive_format(archive) == TARLO_FORMAT_BINARY2);
    CHECK(tarlo_entry_count(archive) == 4);
    CHECK_STATUS(tarlo_entry_get(archive, 0, &entry), TARLO_OK);
    /* BinaryII in the fixture writer sets neither access nor modification date, so 0xE3 and the
       1989 date checked below are what the support builder fills in. */
    CHECK(strcmp(entry.name, "PLAIN.TXT") == 0 && entry.separator == '/' && entry.file_sys_id == 1);
    CHECK(entry.file_type == 0x04 && entry.access == 0xE3 && entry.storage_type == 1);
    CHECK(entry.part_method[TARLO_PART_DATA] == 0 && entry.part_length[TARLO_PART_DATA] == 3000);
    CHECK(entry.modified.year == 1989 && entry.modified.month == 12 && entry.modified.day == 25);
    CHECK(entry.modified.hour == 13 && entry.modified.minute == 5);
    /* ProdosDate(5, 1, 2) reads as 2005, month 1, day 2. */
    CHECK(entry.created.year == 2005 && entry.created.month == 1 && entry.created.day == 2);
    /* A directory has no data. */
    CHECK_STATUS(tarlo_entry_get(archive, 1, &entry), TARLO_OK);
    CHECK(strcmp(entry.name, "GAMES") == 0 && !entry.has_part[TARLO_PART_DATA] && entry.file_type == 0x0F);
    /* A squeezed member reads expanded, as long as it expands. */
    CHECK_STATUS(tarlo_entry_get(archive, 2, &entry), TARLO_OK);
    CHECK(strcmp(entry.name, "SUB/PACKED.QQ") == 0);
    /* Squeezed members report method 1, and their length is the expanded one: 2000 + 4000 + 500 =
       6500. */
    CHECK(entry.part_method[TARLO_PART_DATA] == 1 && entry.part_length[TARLO_PART_DATA] == 6500);
    CHECK_STATUS(tarlo_entry_get(archive, 3, &entry), TARLO_OK);
    /* The first byte of this member's name was written with its high bit set and reads without it. */
    CHECK(strcmp(entry.name, "HIGH") == 0 && entry.aux_type == 0x2000 && entry.part_length[TARLO_PART_DATA] == 2);
    tarlo_close(archive);
    check_parts_of("plain.bny");
}

static void binary_ii_damage(void) {
    tarlo_archive *archive = NULL;
    /* bad starts at 99 so that the check of 1 below shows tarlo_test wrote the failing entry. */
    size_t bad = 99;
    unsigned char *data = NULL;
    size_t length = 0;
    CHECK_STATUS(tarlo_open(fixture_path("badsum.bny"), &archive), TARLO_OK);
    /* Member 1 is BAD.QQ, whose squeezed bytes had bit 0 of byte 2 flipped; reading it fails as
       damaged and the error names the checksum. */
    CHECK_STATUS(read_part(archive, 1, TARLO_PART_DATA, 4096, &data, &length), TARLO_E_DAMAGED);
    CHECK(strstr(tarlo_error(archive), "checksum") != NULL);
    free(data);
    CHECK_STATUS(tarlo_test(archive, &bad), TARLO_E_DAMAGED);
    CHECK(bad == 1);
    tarlo_close(archive);

    /* cut.bny is 300 bytes short; opening it fails but still gives an archive holding the error,
       which must be closed. */
    CHECK_STATUS(tarlo_open(fixture_path("cut.bny"), &archive), TARLO_E_DAMAGED);
    CHECK(archive != NULL && tarlo_error(archive)[0] != '\0');
    tarlo_close(archive);
}

static void open_errors(void) {
    /* The archive pointer starts non-NULL (its own address), so the check below shows a rejected
       open clears it. */
    tarlo_archive *archive = (tarlo_archive *)&archive;
    unsigned char *bytes;
    size_t size = 0;
    CHECK_STATUS(tarlo_open(NULL, &archive), TARLO_E_ARGUMENT);
    CHECK(archive == NULL);
    CHECK_STATUS(tarlo_open(fixture_path("rich.shk"), NULL), TARLO_E_ARGUMENT);
    /* A NULL buffer with a nonzero size is an argument error. */
    CHECK_STATUS(tarlo_open_memory(NULL, 10, &archive), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_open_memory("x", 1, NULL), TARLO_E_ARGUMENT);

    CHECK_STATUS(tarlo_open(fixture_path("no-such-file.shk"), &archive), TARLO_E_IO);
    /* A missing file opens to an archive whose error holds the system's text. */
    CHECK(archive != NULL && strstr(tarlo_error(archive), "No such file") != NULL);
    tarlo_close(archive);

    CHECK_STATUS(tarlo_open(fixture_path("not_archive.txt"), &archive), TARLO_E_NOT_ARCHIVE);
    /* An open that finds no archive still gives an object, with an error and no entries. */
    CHECK(tarlo_error(archive)[0] != '\0' && tarlo_entry_count(archive) == 0);
    tarlo_close(archive);
    CHECK_STATUS(tarlo_open(fixture_path("tiny.txt"), &archive), TARLO_E_NOT_ARCHIVE);
    tarlo_close(archive);
    /* A NULL buffer of size 0 is read as empty input, not as a bad argument. */
    CHECK_STATUS(tarlo_open_memory(NULL, 0, &archive), TARLO_E_NOT_ARCHIVE);
    tarlo_close(archive);
    bytes = read_fixture("not_archive.txt", &size);
    CHECK_STATUS(tarlo_open_memory(bytes, size, &archive), TARLO_E_NOT_ARCHIVE);
    tarlo_close(archive);
    free(bytes);

    /* Closing, error text and entry count all accept a NULL archive. */
    tarlo_close(NULL);
    CHECK(strcmp(tarlo_error(NULL), "") == 0);
    CHECK(tarlo_entry_count(NULL) == 0);
    CHECK_STATUS(tarlo_open(fixture_path("rich.shk"), &archive), TARLO_OK);
    /* A successful open leaves the error text empty. */
    CHECK(strcmp(tarlo_error(archive), "") == 0);
    tarlo_close(archive);
}

static void entry_and_part_errors(void) {
    tarlo_archive *archive = NULL;
    /* The reader starts non-NULL, so the checks of reader == NULL show failed opens clear it. */
    tarlo_reader *reader = (tarlo_reader *)&reader;
    tarlo_entry entry;
    size_t got = 5;
    char buffer[16];
    CHECK_STATUS(tarlo_open(fixture_path("rich.shk"), &archive), TARLO_OK);
    CHECK_STATUS(tarlo_entry_get(NULL, 0, &entry), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_entry_get(archive, 0, NULL), TARLO_E_ARGUMENT);
    /* The rich archive has seven entries, so 7 is one past the last and (size_t)-1 the largest
       index. */
    CHECK_STATUS(tarlo_entry_get(archive, 7, &entry), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_entry_get(archive, (size_t)-1, &entry), TARLO_E_ARGUMENT);

    CHECK_STATUS(tarlo_part_open(NULL, 0, TARLO_PART_DATA, &reader), TARLO_E_ARGUMENT);
    CHECK(reader == NULL);
    CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DATA, NULL), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_part_open(archive, 7, TARLO_PART_DATA, &reader), TARLO_E_ARGUMENT);
    CHECK(tarlo_error(archive)[0] != '\0');
    /* A part the entry lacks, and parts that are none. */
    CHECK_STATUS(tarlo_part_open(archive, 1, TARLO_PART_RESOURCE, &reader), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_part_open(archive, 6, TARLO_PART_DATA, &reader), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_part_open(archive, 0, (tarlo_part)4, &reader), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_part_open(archive, 0, (tarlo_part)-1, &reader), TARLO_E_ARGUMENT);
    CHECK(reader == NULL);

    CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DATA, &reader), TARLO_OK);
    /* got starts at 5, so a rejected read must set it to 0. */
    CHECK_STATUS(tarlo_read(NULL, buffer, sizeof buffer, &got), TARLO_E_ARGUMENT);
    CHECK(got == 0);
    CHECK_STATUS(tarlo_read(reader, buffer, sizeof buffer, NULL), TARLO_E_ARGUMENT);
    CHECK_STATUS(tarlo_read(reader, NULL, sizeof buffer, &got), TARLO_E_ARGUMENT);
    /* Asking for nothing is no end. */
    CHECK_STATUS(tarlo_read(reader, buffer, 0, &got), TARLO_OK);
    CHECK(got == 0);
    /* After the zero-length read the reader still gives the first 16 bytes, so that read neither
       ended nor moved it. */
    CHECK_STATUS(tarlo_read(reader, buffer, sizeof buffer, &got), TARLO_OK);
    CHECK(got == sizeof buffer && memcmp(buffer, "Line 0 of the sa", 16) == 0);
    tarlo_reader_close(reader);
    /* Closing a NULL reader is accepted. */
    tarlo_reader_close(NULL);
    CHECK_STATUS(tarlo_test(NULL, NULL), TARLO_E_ARGUMENT);
    tarlo_close(archive);
}

/* Two readers of one archive, read in turn, do not disturb each other;
 * closing the archive closes a reader left open. */
static void readers_side_by_side(void) {
    tarlo_archive *archive = NULL;
    tarlo_reader *first = NULL, *second = NULL;
    unsigned char *expected;
    size_t expected_size = 0, length_first = 0, length_second = 0;
    unsigned char *data_first, *data_second;
    int ended_first = 0, ended_second = 0;
    /* Entries 0 to 5 of the rich archive hold the same text, so the expect file of entry 1 serves
       entry 4 too. */
    expected = read_fixture("expect/rich.shk-1-0", &expected_size);
    /* 4096 bytes of slack leave room for one 1000-byte read past the expected length before the
       loop stops. */
    data_first = malloc(expected_size + 4096);
    data_second = malloc(expected_size + 4096);
    CHECK_STATUS(tarlo_open(fixture_path("rich.shk"), &archive), TARLO_OK);
    CHECK_STATUS(tarlo_part_open(archive, 1, TARLO_PART_DATA, &first), TARLO_OK);
    CHECK_STATUS(tarlo_part_open(archive, 4, TARLO_PART_DATA, &second), TARLO_OK);
    /* Reads of 1000 and 333 bytes alternate, so the two readers are always at different places in
       their parts. */
    while (!ended_first || !ended_second) {
        size_t got = 0;
        if (!ended_first) {
            CHECK_STATUS(tarlo_read(first, data_first + length_first, 1000, &got), TARLO_OK);
            length_first += got;
            /* A reader is done at its end, or once it has given more than expected, which ends the
               loop on output that is too long. */
            ended_first = got == 0 || length_first > expected_size;
        }
        if (!ended_second) {
            CHECK_STATUS(tarlo_read(second, data_second + length_second, 333, &got), TARLO_OK);
            length_second += got;
            ended_second = got == 0 || length_second > expected_size;
        }
    }
    CHECK(length_first == expected_size && memcmp(data_first, expected, expected_size) == 0);
    CHECK(length_second == expected_size && memcmp(data_second, expected, expected_size) == 0);
    tarlo_reader_close(first);
    /* first is opened again and, with second, left open for tarlo_close to end. */
    CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DATA, &first), TARLO_OK);
    tarlo_close(archive);  /* with second and first still open */
    free(expected);
    free(data_first);
    free(data_second);
}

int main(int argc, char **argv) {
    /* Each case pairs its name with its function, and run_cases is given the list and its count. */
    static const struct test_case cases[] = {
        {"version_and_words", version_and_words},
        {"open_errors", open_errors},
        {"the_entries_fields", the_entries_fields},
        {"entry_and_part_errors", entry_and_part_errors},
        {"every_method_and_part", every_method_and_part},
        {"every_envelope", every_envelope},
        {"plain_binary_ii", plain_binary_ii},
        {"binary_ii_damage", binary_ii_damage},
        {"readers_side_by_side", readers_side_by_side},
    };
    return run_cases(argc, argv, cases, sizeof cases / sizeof cases[0]);
}
