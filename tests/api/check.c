/* The C API tests' harness: see check.h. */
#define _POSIX_C_SOURCE 200809L
#include "check.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *fixture_dir = ".";
static char scratch_dir[] = "/tmp/tarlo-api-test.XXXXXX";
static const char *current_case = "";
static char failures[16384];
static size_t failures_used;
static int failed_checks;

static void note_failure(const char *text) {
    size_t length = strlen(text);
    if (failures_used + length + 1 < sizeof failures) {
        memcpy(failures + failures_used, text, length);
        failures_used += length;
        failures[failures_used] = '\0';
    }
}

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
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)length + 1);
        if (bytes && fread(bytes, 1, (size_t)length, file) == (size_t)length) {
            *size = (size_t)length;
        } else {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(file);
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
    snprintf(command, sizeof command, "rm -rf '%s'", scratch_dir);
    if (system(command) != 0) note_failure("the scratch directory could not be removed\n");
}

/* Points a standard descriptor at a new unnamed file; returns the saved one. */
static int catch_output(int descriptor, FILE *stream, int *caught) {
    char name[] = "/tmp/tarlo-api-output.XXXXXX";
    int saved;
    fflush(stream);
    saved = dup(descriptor);
    *caught = mkstemp(name);
    if (saved < 0 || *caught < 0) return -1;
    unlink(name);
    dup2(*caught, descriptor);
    return saved;
}

/* Puts the descriptor back; returns the number of bytes written meanwhile. */
static long release_output(int descriptor, FILE *stream, int saved, int caught) {
    struct stat status;
    fflush(stream);
    dup2(saved, descriptor);
    close(saved);
    if (fstat(caught, &status) != 0) status.st_size = -1;
    close(caught);
    return (long)status.st_size;
}

int run_cases(int argc, char **argv, const struct test_case *cases, size_t count) {
    int out_caught, err_caught, out_saved, err_saved;
    long out_bytes, err_bytes;
    size_t k;
    if (argc > 1) fixture_dir = argv[1];
    if (!mkdtemp(scratch_dir)) {
        perror("mkdtemp");
        return 2;
    }
    out_saved = catch_output(STDOUT_FILENO, stdout, &out_caught);
    err_saved = catch_output(STDERR_FILENO, stderr, &err_caught);
    if (out_saved < 0 || err_saved < 0) return 2;
    for (k = 0; k < count; ++k) {
        current_case = cases[k].name;
        cases[k].run();
    }
    current_case = "";
    err_bytes = release_output(STDERR_FILENO, stderr, err_saved, err_caught);
    out_bytes = release_output(STDOUT_FILENO, stdout, out_saved, out_caught);
    remove_scratch();
    if (out_bytes != 0) fprintf(stderr, "%ld bytes were written to standard output\n", out_bytes);
    if (err_bytes != 0) fprintf(stderr, "%ld bytes were written to standard error\n", err_bytes);
    fputs(failures, stderr);
    printf("%d checks failed in %zu cases\n", failed_checks, count);
    return failed_checks == 0 && out_bytes == 0 && err_bytes == 0 ? 0 : 1;
}
