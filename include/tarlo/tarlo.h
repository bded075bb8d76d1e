/* libtarlo: reads NuFX (ShrinkIt) and Binary II archives of the Apple II and
 * writes NuFX archives.
 *
 * C99, usable from C++. Nothing in the library prints, exits, installs
 * signal handlers or reads the environment: every failure is a status, with
 * words from tarlo_error() or tarlo_writer_error().
 *
 * Threads: the library holds no global mutable state, and separate handles
 * may be used in separate threads at the same time. One archive may be used
 * by several threads at once: every function that takes a tarlo_archive,
 * tarlo_close excepted, may run on it in several threads together, and each
 * reader opened from it may be read in a thread of its own (readers share
 * no file position). tarlo_error gives each thread its own last failure.
 * One reader, and one writer, is used by one thread at a time. tarlo_close
 * comes once every other call on the archive and its readers has returned. */
#ifndef TARLO_TARLO_H
#define TARLO_TARLO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum tarlo_status {
    TARLO_OK = 0,
    TARLO_E_IO = -1,          /* the host refused a read or write (missing file, permission, ...) */
    TARLO_E_NOT_ARCHIVE = -2, /* neither NuFX (bare or in an envelope) nor Binary II */
    TARLO_E_DAMAGED = -3,     /* a header or stream is broken, truncated, or fails its CRC */
    TARLO_E_UNSUPPORTED = -4, /* a method or record version this library does not expand */
    TARLO_E_NOMEM = -5,
    TARLO_E_ARGUMENT = -6,    /* a null pointer, an index out of range, a bad field */
    TARLO_E_LIMIT = -7        /* a format limit: 65,535 entries, 4 GiB, a name over 1,024 bytes */
} tarlo_status;

/* The library's version, "1.1.0". */
const char *tarlo_version(void);
/* A status in a few words; never NULL, also for values it does not know. */
const char *tarlo_status_text(tarlo_status status);

/* ---- Reading ---- */

typedef struct tarlo_archive tarlo_archive;

/* Opens the archive at path: a bare NuFX archive, one in a Binary II,
 * MacBinary or other envelope, or a plain Binary II file. On failure
 * *archive may still be set, so that tarlo_error() can explain; close it. */
tarlo_status tarlo_open(const char *path, tarlo_archive **archive);
/* As tarlo_open, over size bytes at data, which are not copied: the caller
 * keeps them alive and unchanged until tarlo_close. */
tarlo_status tarlo_open_memory(const void *data, size_t size, tarlo_archive **archive);
/* Frees the archive and everything it handed out. NULL is allowed. */
void tarlo_close(tarlo_archive *archive);
/* The last failure of a call the calling thread made on the archive, in
 * words; "" if none (and for NULL). Valid until that thread's next failure
 * on the archive, or tarlo_close. */
const char *tarlo_error(const tarlo_archive *archive);

typedef enum tarlo_format { TARLO_FORMAT_NUFX = 1, TARLO_FORMAT_BINARY2 = 2 } tarlo_format;
/* Whether the archive is NuFX (in whatever envelope) or plain Binary II. */
tarlo_format tarlo_archive_format(const tarlo_archive *archive);
/* The number of entries: NuFX records, or Binary II members. */
size_t tarlo_entry_count(const tarlo_archive *archive);

typedef struct tarlo_time {
    int year;                              /* e.g. 1993; 0 when there is no date */
    int month, day, hour, minute, second;  /* 1-12, 1-31, 0-23, 0-59, 0-59 */
} tarlo_time;

typedef enum tarlo_part {
    TARLO_PART_DATA = 0, TARLO_PART_RESOURCE = 1, TARLO_PART_DISK = 2, TARLO_PART_COMMENT = 3
} tarlo_part;

typedef struct tarlo_entry {
    const char *name;          /* high bits cleared, NUL-terminated; valid until tarlo_close */
    size_t name_length;
    int separator;             /* the stored separator character; 0 when none */
    uint32_t file_sys_id, access, file_type, aux_type, storage_type;
    tarlo_time created, modified;
    int has_part[4];           /* indexed by tarlo_part */
    uint64_t part_length[4];   /* the length that reading the part yields; a disk image's blocks,
                                  0 for blocks past 4 GiB - 1 bytes (refused as damaged) */
    uint32_t part_method[4];   /* its thread_format */
} tarlo_entry;

/* Fills *entry with the entry at index (from 0). */
tarlo_status tarlo_entry_get(const tarlo_archive *archive, size_t index, tarlo_entry *entry);

typedef struct tarlo_reader tarlo_reader;

/* Opens a part of an entry for reading, expanded, without line-end
 * translation. TARLO_E_ARGUMENT when the entry has no such part. */
tarlo_status tarlo_part_open(tarlo_archive *archive, size_t index, tarlo_part part, tarlo_reader **reader);
/* Reads up to capacity bytes into buffer and sets *got; *got 0 is the end.
 * TARLO_E_DAMAGED when the stream is broken or fails its CRC, at the latest
 * at the end of the part; a disk image whose data runs out comes padded with
 * zeros to its length, never past 32 MiB. Memory stays bounded whatever the
 * part's length. */
tarlo_status tarlo_read(tarlo_reader *reader, void *buffer, size_t capacity, size_t *got);
/* Frees the reader, which may be closed before its end. NULL is allowed. */
void tarlo_reader_close(tarlo_reader *reader);
/* Expands every part of every entry, as the program's integrity test does;
 * on failure sets *bad_index (when not NULL) to the first failing entry. */
tarlo_status tarlo_test(tarlo_archive *archive, size_t *bad_index);

/* ---- Writing ---- */

typedef struct tarlo_writer tarlo_writer;

/* Begins a new NuFX archive at path. It never replaces a file: the archive
 * is written under a temporary name and linked into place by
 * tarlo_writer_close, which fails if path exists by then. On failure
 * *writer may still be set, so that tarlo_writer_error() can explain; close
 * or abandon it. */
tarlo_status tarlo_writer_open(const char *path, tarlo_writer **writer);
/* Begins an entry with the name, separator, file_sys_id, access, types,
 * storage type and dates of *entry; its has_part and part_ fields are ignored.
 * The name is name_length bytes, none of which may read as NUL (0x00, or
 * 0x80 once its high bit is cleared): TARLO_E_ARGUMENT. */
tarlo_status tarlo_writer_begin(tarlo_writer *writer, const tarlo_entry *entry);
/* Adds a data, resource, disk or comment part to the entry begun, packed
 * with method 0 (stored), 2 (LZW/1), 3 (LZW/2), 4 or 5 (UNIX compress, 12 or
 * 16 bits); data that the method does not shrink may be stored instead. */
tarlo_status tarlo_writer_part(tarlo_writer *writer, tarlo_part part, uint32_t method, const void *data, size_t length);
/* Ends the entry begun and writes its record. */
tarlo_status tarlo_writer_end(tarlo_writer *writer);
/* Completes the archive, links it into place and frees the writer; on any
 * failure, now or before, it leaves no file behind. NULL is allowed. */
tarlo_status tarlo_writer_close(tarlo_writer *writer);
/* The writer's last failure in words; "" if none (and for NULL). */
const char *tarlo_writer_error(const tarlo_writer *writer);
/* Drops the archive begun, leaving no file behind, and frees the writer.
 * NULL is allowed. */
void tarlo_writer_abandon(tarlo_writer *writer);

#ifdef __cplusplus
}
#endif

#endif /* TARLO_TARLO_H */
