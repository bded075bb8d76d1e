/* A part far longer than any buffer (64 MiB of zeros, packed) streams
 * through small reads in bounded memory, and a reader closed half-way
 * neither hangs nor keeps the part. */
#define _XOPEN_SOURCE 700

#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "check.h"

#define PART_LENGTH (64UL << 20)

/* The process's peak resident memory, in KiB. */
static long peak_kib(void) {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return usage.ru_maxrss;
}

static void streams_in_bounded_memory(void) {
    tarlo_archive *archive = NULL;
    tarlo_reader *reader = NULL;
    tarlo_entry entry;
    unsigned char buffer[4096];
    unsigned long total = 0, nonzero = 0;
    size_t got = 0, i;
    const long before = peak_kib();
    CHECK_STATUS(tarlo_open(fixture_path("large.shk"), &archive), TARLO_OK);
    CHECK_STATUS(tarlo_entry_get(archive, 0, &entry), TARLO_OK);
    CHECK(entry.part_length[TARLO_PART_DATA] == PART_LENGTH);
    CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DATA, &reader), TARLO_OK);
    for (;;) {
        CHECK_STATUS(tarlo_read(reader, buffer, sizeof buffer, &got), TARLO_OK);
        if (got == 0) break;
        for (i = 0; i < got; ++i) nonzero += buffer[i] != 0;
        total += got;
    }
    CHECK(total == PART_LENGTH && nonzero == 0);
    tarlo_reader_close(reader);
    tarlo_close(archive);
    /* Holding the part would take 64 MiB; a stream takes a few hundred KiB. */
    CHECK(peak_kib() - before < 16 * 1024);
}

static void closed_half_way(void) {
    tarlo_archive *archive = NULL;
    tarlo_reader *reader = NULL;
    unsigned char buffer[4096];
    size_t got = 0;
    int round, i;
    CHECK_STATUS(tarlo_open(fixture_path("large.shk"), &archive), TARLO_OK);
    for (round = 0; round < 3; ++round) {
        CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DATA, &reader), TARLO_OK);
        for (i = 0; i < 100 * round; ++i) CHECK_STATUS(tarlo_read(reader, buffer, sizeof buffer, &got), TARLO_OK);
        tarlo_reader_close(reader);
    }
    /* A reader never read, and one left open, end with the archive. */
    CHECK_STATUS(tarlo_part_open(archive, 0, TARLO_PART_DATA, &reader), TARLO_OK);
    CHECK_STATUS(tarlo_read(reader, buffer, sizeof buffer, &got), TARLO_OK);
    tarlo_close(archive);
}

int main(int argc, char **argv) {
    static const struct test_case cases[] = {
        {"streams_in_bounded_memory", streams_in_bounded_memory},
        {"closed_half_way", closed_half_way},
    };
    return run_cases(argc, argv, cases, sizeof cases / sizeof cases[0]);
}
