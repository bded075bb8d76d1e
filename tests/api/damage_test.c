/* Damaged archives through the reading API: a broken stream or a failing
 * CRC gives TARLO_E_DAMAGED by the end of the part at the latest, a method
 * no decoder knows TARLO_E_UNSUPPORTED, a broken structure fails the
 * opening, and tarlo_test names the first failing entry. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"

/* Reads the part to its end in pieces of 4096 bytes; the status that ended it. */
static tarlo_status read_to_end(tarlo_archive *archive, size_t index, tarlo_part part) {
    tarlo_reader *reader = NULL;
    unsigned char buffer[4096];
    size_t got = 0;
    tarlo_status status = tarlo_part_open(archive, index, part, &reader);
    while (status == TARLO_OK) {
        status = tarlo_read(reader, buffer, sizeof buffer, &got);
        if (got == 0) break;
    }
    tarlo_reader_close(reader);
    return status;
}

struct damaged_case {
    const char *fixture;
    size_t bad_index;
    tarlo_status status;    /* of reading the bad entry, and of tarlo_test */
    const char *words;      /* in tarlo_error after the read */
};

static void damaged_parts(void) {
    static const struct damaged_case cases[] = {
        {"flipped.shk", 1, TARLO_E_DAMAGED, "'BROKEN' (data fork) is damaged"},
        {"badcrc.shk", 1, TARLO_E_DAMAGED, "CRC does not match"},
        {"unknown.shk", 1, TARLO_E_UNSUPPORTED, "method 7 is unknown"},
        {"short_disk.shk", 0, TARLO_E_DAMAGED, "it expands to 700 bytes, not 1024"},
        {"huge_disk.shk", 0, TARLO_E_DAMAGED, "its blocks come to 4294967808 bytes"},
        {"cut_big_disk.shk", 0, TARLO_E_DAMAGED, "it expands to 700 bytes, not 67108864"},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct damaged_case *c = &cases[i];
        int from_memory;
        for (from_memory = 0; from_memory <= 1; ++from_memory) {
            tarlo_archive *archive = NULL;
            unsigned char *bytes = NULL;
            size_t size = 0, bad = 99;
            tarlo_entry entry;
            tarlo_part part;
            if (from_memory) {
                bytes = read_fixture(c->fixture, &size);
                CHECK_STATUS(tarlo_open_memory(bytes, size, &archive), TARLO_OK);
            } else {
                CHECK_STATUS(tarlo_open(fixture_path(c->fixture), &archive), TARLO_OK);
            }
            CHECK_STATUS(tarlo_entry_get(archive, c->bad_index, &entry), TARLO_OK);
            part = entry.has_part[TARLO_PART_DISK] ? TARLO_PART_DISK : TARLO_PART_DATA;
            if (c->bad_index > 0) CHECK_STATUS(read_to_end(archive, 0, TARLO_PART_DATA), TARLO_OK);
            CHECK_STATUS(read_to_end(archive, c->bad_index, part), c->status);
            CHECK(strstr(tarlo_error(archive), c->words) != NULL);
            CHECK_STATUS(tarlo_test(archive, &bad), c->status);
            CHECK(bad == c->bad_index);
            CHECK(strstr(tarlo_error(archive), c->words) != NULL);
            tarlo_close(archive);
            free(bytes);
        }
    }
}

/* A reader that has met damage says so again when read on. */
static void damage_is_told_again(void) {
    tarlo_archive *archive = NULL;
    tarlo_reader *reader = NULL;
    unsigned char buffer[65536];
    size_t got = 1;
    tarlo_status status = TARLO_OK;
    CHECK_STATUS(tarlo_open(fixture_path("flipped.shk"), &archive), TARLO_OK);
    CHECK_STATUS(tarlo_part_open(archive, 1, TARLO_PART_DATA, &reader), TARLO_OK);
    while (status == TARLO_OK && got > 0) status = tarlo_read(reader, buffer, sizeof buffer, &got);
    CHECK_STATUS(status, TARLO_E_DAMAGED);
    CHECK_STATUS(tarlo_read(reader, buffer, sizeof buffer, &got), TARLO_E_DAMAGED);
    CHECK(got == 0);
    tarlo_reader_close(reader);
    tarlo_close(archive);
}

/* A disk image's length is its blocks, counted without wrapping: one whose
 * data runs out is read padded with zeros to its length, but never past
 * 32 MiB, and one past 4 GiB - 1 bytes is refused with length 0. */
static void disk_lengths(void) {
    static const struct {
        const char *fixture;
        unsigned long long length;  /* part_length */
        size_t read;                /* the bytes reading gives before the damage */
        size_t data;                /* of them, the stored bytes; zeros follow */
    } cases[] = {
        {"short_disk.shk", 1024, 1024, 700},
        {"cut_big_disk.shk", 67108864ULL, 33554432, 700},
        {"huge_disk.shk", 0, 0, 0},
    };
    static unsigned char buffer[65536];
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        tarlo_archive *archive = NULL;
        tarlo_reader *reader = NULL;
        tarlo_entry entry;
        tarlo_status status = TARLO_OK;
        size_t got = 0, total = 0, nonzero_past_data = 0, j;
        CHECK_STATUS(tarlo_open(fixture_path(cases[i].fixture), &archive), TARLO_OK);
        CHECK_STATUS(tarlo_entry_get(archive, 0, &entry), TARLO_OK);
        CHECK(entry.has_part[TARLO_PART_DISK] && entry.part_length[TARLO_PART_DISK] == cases[i].length);
        CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DISK, &reader), TARLO_OK);
        for (;;) {
            status = tarlo_read(reader, buffer, sizeof buffer, &got);
            if (status != TARLO_OK || got == 0) break;
            for (j = 0; j < got; ++j) {
                if (total + j >= cases[i].data && buffer[j] != 0) ++nonzero_past_data;
            }
            total += got;
        }
        CHECK_STATUS(status, TARLO_E_DAMAGED);
        if (!CHECK(total == cases[i].read && nonzero_past_data == 0)) {
            fprintf(stderr, "  %s: %lu bytes read\n", cases[i].fixture, (unsigned long)total);
        }
        tarlo_reader_close(reader);
        tarlo_close(archive);
    }
}

/* A structure that is broken fails the opening, with words saying what. */
static void damaged_structure(void) {
    static const struct {
        const char *fixture;
        const char *words;
    } cases[] = {
        {"badheader.shk", "record 1"},
        {"truncated.shk", "end"},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        tarlo_archive *archive = NULL;
        unsigned char *bytes;
        size_t size = 0;
        CHECK_STATUS(tarlo_open(fixture_path(cases[i].fixture), &archive), TARLO_E_DAMAGED);
        CHECK(archive != NULL && strstr(tarlo_error(archive), cases[i].words) != NULL);
        tarlo_close(archive);
        bytes = read_fixture(cases[i].fixture, &size);
        CHECK_STATUS(tarlo_open_memory(bytes, size, &archive), TARLO_E_DAMAGED);
        tarlo_close(archive);
        free(bytes);
    }
}

/* A record version no decoder knows is listed but not read; the integrity
 * test passes over its data as the program's does. */
static void unknown_record_version(void) {
    tarlo_archive *archive = NULL;
    tarlo_reader *reader = NULL;
    tarlo_entry entry;
    CHECK_STATUS(tarlo_open(fixture_path("future.shk"), &archive), TARLO_OK);
    CHECK_STATUS(tarlo_entry_get(archive, 0, &entry), TARLO_OK);
    CHECK(strcmp(entry.name, "FUTURE") == 0 && entry.has_part[TARLO_PART_DATA]);
    CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DATA, &reader), TARLO_E_UNSUPPORTED);
    CHECK(reader == NULL && strstr(tarlo_error(archive), "record version") != NULL);
    CHECK_STATUS(tarlo_test(archive, NULL), TARLO_OK);
    tarlo_close(archive);
}

int main(int argc, char **argv) {
    static const struct test_case cases[] = {
        {"damaged_parts", damaged_parts},
        {"damage_is_told_again", damage_is_told_again},
        {"disk_lengths", disk_lengths},
        {"damaged_structure", damaged_structure},
        {"unknown_record_version", unknown_record_version},
    };
    return run_cases(argc, argv, cases, sizeof cases / sizeof cases[0]);
}
