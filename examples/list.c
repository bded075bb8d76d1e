/* Lists an archive through libtarlo and extracts one entry's data fork.
 * usage: list ARCHIVE [INDEX [OUTPUT]]   (OUTPUT defaults to standard output)
 * build: cc -std=c99 list.c $(pkg-config --cflags --libs tarlo) -o list */
#include <stdio.h>
#include <stdlib.h>

#include <tarlo/tarlo.h>

/* The archive's own words when it has them, else the status's. */
static int fail(const char *what, tarlo_archive *archive, tarlo_status status)
{
    const char *words = tarlo_error(archive);
    fprintf(stderr, "list: %s: %s\n", what, *words ? words : tarlo_status_text(status));
    /* Returns EXIT_FAILURE so that callers can hand its result straight back as their own. */
    return EXIT_FAILURE;
}

/* Copies the data fork of the entry at index to the file at path, or to standard output when path
   is NULL. */
static int extract(tarlo_archive *archive, size_t index, const char *path)
{
    tarlo_reader *reader = NULL;
    tarlo_status status = tarlo_part_open(archive, index, TARLO_PART_DATA, &reader);
    if (status != TARLO_OK)
        return fail("cannot open the data fork", archive, status);
    FILE *out = path ? fopen(path, "wb") : stdout;
    if (!out) {
        perror(path);
        /* The reader was opened before the output, so it must be closed here or it would stay
           open. */
        tarlo_reader_close(reader);
        return EXIT_FAILURE;
    }
    char buffer[16384];
    size_t got = 0;
    /* The loop ends either on a failing status or when a successful read gives 0 bytes, which
       marks the end of the part. */
    while ((status = tarlo_read(reader, buffer, sizeof buffer, &got)) == TARLO_OK && got > 0)
        fwrite(buffer, 1, got, out);
    tarlo_reader_close(reader);
    /* Standard output is flushed rather than closed, so that buffered write errors still show up
       in closed. */
    int closed = path ? fclose(out) : fflush(out);
    /* A read failure is reported ahead of a close failure; the reader is already closed on both
       paths. */
    if (status != TARLO_OK)
        return fail("the data fork", archive, status);
    if (closed != 0) {
        perror(path ? path : "standard output");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: list ARCHIVE [INDEX [OUTPUT]]\n");
        return EXIT_FAILURE;
    }
    tarlo_archive *archive = NULL;
    tarlo_status status = tarlo_open(argv[1], &archive);
    int result = EXIT_SUCCESS;
    if (status != TARLO_OK) {
        result = fail(argv[1], archive, status);
    } else if (argc == 2) {
        printf("libtarlo %s: %zu entries\n", tarlo_version(), tarlo_entry_count(archive));
        /* The result check stops the listing after the first entry that cannot be read. */
        for (size_t i = 0; i < tarlo_entry_count(archive) && result == EXIT_SUCCESS; i++) {
            tarlo_entry e;
            if ((status = tarlo_entry_get(archive, i, &e)) != TARLO_OK) {
                result = fail("entry", archive, status);
                break;
            }
            printf("%3zu  %-32s $%02X  data %llu  resource %llu  disk %llu\n", i, e.name,
                   (unsigned)e.file_type, (unsigned long long)e.part_length[TARLO_PART_DATA],
                   (unsigned long long)e.part_length[TARLO_PART_RESOURCE],
                   (unsigned long long)e.part_length[TARLO_PART_DISK]);
        }
    } else {
        /* INDEX is read as decimal, and OUTPUT is passed only when a fourth argument is given. */
        result = extract(archive, strtoul(argv[2], NULL, 10), argc == 4 ? argv[3] : NULL);
    }
    tarlo_close(archive);
    return result;
}
