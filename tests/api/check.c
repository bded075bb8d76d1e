/* The C API tests' harness: see check.h. */
#define _POSIX_C_SOURCE 200809L
#include "check.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* Set from argv[1] by run_cases; fixture_path joins names onto it. */
static const char *fixture_dir = ".";
/* An array, not a pointer to a literal, because mkdtemp replaces the trailing XXXXXX in place with
   the name it creates. */
static char scratch_dir[] = "/tmp/tarlo-api-test.XXXXXX";
static const char *current_case = "";
/* Filled only in the child process, then written whole to the results file for the parent to show. */
static char failures[16384];
static size_t failures_used;
static int failed_checks;

/* Appends only when the whole text and its terminator fit; otherwise the text is dropped, though
   failed_checks still counts the failure. */
static void note_failure(const char *text) {
    size_t length = strlen(text);
    if (failures_used + length + 1 < sizeof failures) {
        memcpy(failures + failures_used, text, length);
        failures_used += length;
        failures[failures_used] = '\0';
    }
}

/* Returns ok, so callers can branch on the check, as read_fixture does. */
int check_that(int ok, const char *what, const char *file, int line) {
    char text[1024];
    if (ok) return 1;
    ++failed_checks;
    snprintf(text, sizeof text, "%s:%d: [%s] check failed: %s\n", file, line, current_case, what);
    note_failure(text);
    return 0;
}

int check_status(tarlo_status got, tarlo_status want, const char *what, const char *file, int line) {
    char text[1024];
    if (got == want) return 1;
    ++failed_checks;
    snprintf(text, sizeof text, "%s:%d: [%s] %s gave %d (%s), expected %d (%s)\n", file, line, current_case, what,
             (int)got, tarlo_status_text(got), (int)want, tarlo_status_text(want));
    note_failure(text);
    return 0;
}

const char *fixture_path(const char *name) {
    /* One static buffer, overwritten by every call; a caller needing two paths must copy the
       first. */
    static char path[4096];
    snprintf(path, sizeof path, "%s/%s", fixture_dir, name);
    return path;
}

unsigned char *read_fixture(const char *name, size_t *size) {
    FILE *file = fopen(fixture_path(name), "rb");
    unsigned char *bytes = NULL;
    long length;
    *size = 0;
    if (!check_that(file != NULL, name, __FILE__, __LINE__)) return NULL;
    /* Finds the length by seeking to the end and back; a failed seek or tell leaves bytes NULL. */
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        /* One byte more than the length, so an empty file still asks malloc for a nonzero size. */
        bytes = malloc((size_t)length + 1);
        if (bytes && fread(bytes, 1, (size_t)length, file) == (size_t)length) {
            *size = (size_t)length;
        } else {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(file);
    /* Records a failure of seeking, allocating or reading; a file that would not open was already
       recorded above. */
    check_that(bytes != NULL, name, __FILE__, __LINE__);
    return bytes;
}

const char *scratch_path(const char *name) {
    static char path[4096];
    snprintf(path, sizeof path, "%s/%s", scratch_dir, name);
    return path;
}

/* Removes the scratch directory's files (it holds no subdirectories). */
static void remove_scratch(void) {
    char command[256];
    /* The name from mkdtemp holds no quote, so single quotes keep it one word for the shell. */
    snprintf(command, sizeof command, "rm -rf '%s'", scratch_dir);
    if (system(command) != 0) fprintf(stderr, "the scratch directory %s could not be removed\n", scratch_dir);
}

/* A new unnamed file; -1 when none can be made. */
static int unnamed_file(void) {
    char name[] = "/tmp/tarlo-api-output.XXXXXX";
    int descriptor = mkstemp(name);
    /* Unlinked at once: the descriptor stays usable, is inherited across fork, and the file
       vanishes when it is closed. */
    if (descriptor >= 0) unlink(name);
    return descriptor;
}

/* Copies what a caught file holds to standard error, under a heading;
 * returns the number of bytes it held. */
static long show_caught(int caught, const char *heading) {
    char block[4096];
    long total = 0;
    ssize_t got;
    /* Parent and child share the file offset, which the child left at the end, so it is rewound
       first. */
    if (lseek(caught, 0, SEEK_SET) < 0) return 0;
    while ((got = read(caught, block, sizeof block)) > 0) {
        if (total == 0) fprintf(stderr, "%s:\n", heading);
        /* Flushes the stdio heading so that it lands before the raw write of the block. */
        fflush(stderr);
        if (write(STDERR_FILENO, block, (size_t)got) != got) break;
        total += (long)got;
    }
    return total;
}

/* The cases run in a child whose standard output and error go to files, so
 * that whatever the library prints, and a sanitizer's report of a crash,
 * are caught and shown. The child passes its failed checks back in a third
 * file. */
int run_cases(int argc, char **argv, const struct test_case *cases, size_t count) {
    int out_caught = unnamed_file(), err_caught = unnamed_file(), results = unnamed_file();
    int status = 0;
    long out_bytes, err_bytes;
    pid_t child;
    size_t k;
    if (argc > 1) fixture_dir = argv[1];
    if (!mkdtemp(scratch_dir) || out_caught < 0 || err_caught < 0 || results < 0) {
        perror("run_cases");
        return 2;
    }
    /* Without this flush, anything buffered would be copied into the child and printed twice. */
    fflush(stdout);
    fflush(stderr);
    child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        dup2(out_caught, STDOUT_FILENO);
        dup2(err_caught, STDERR_FILENO);
        for (k = 0; k < count; ++k) {
            current_case = cases[k].name;
            cases[k].run();
        }
        fflush(stdout);
        fflush(stderr);
        /* _exit skips stdio flushing and exit handlers in the child; status 3 marks a failed write
           and is reported below as above 1. */
        if (write(results, failures, failures_used) != (ssize_t)failures_used) _exit(3);
        _exit(failed_checks == 0 ? 0 : 1);
    }
    /* A failed wait leaves a status that is not a clean exit with 0, so the run counts as failed. */
    if (waitpid(child, &status, 0) != child) status = -1;
    remove_scratch();
    out_bytes = show_caught(out_caught, "written to standard output");
    err_bytes = show_caught(err_caught, "written to standard error");
    show_caught(results, "failed checks");
    if (WIFSIGNALED(status)) fprintf(stderr, "the cases ended on signal %d\n", WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) > 1) {
        fprintf(stderr, "the cases ended with status %d\n", WEXITSTATUS(status));
    }
    printf("%zu cases run\n", count);
    /* Passes only when the child exited with 0 and wrote nothing to standard output or standard
       error. */
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && out_bytes == 0 && err_bytes == 0 ? 0 : 1;
}
