/* A small harness for the C API tests, in C99: each test program lists its
 * cases and hands them to run_cases, which runs them with standard output
 * and standard error caught, so that anything the library prints fails the
 * run, and reports the failed checks afterwards. */
#ifndef TARLO_API_CHECK_H
#define TARLO_API_CHECK_H

#include <stddef.h>

#include "tarlo/tarlo.h"

/* Notes a failed check (kept, and reported once the output is released). */
int check_that(int ok, const char *what, const char *file, int line);
int check_status(tarlo_status got, tarlo_status want, const char *what, const char *file, int line);

#define CHECK(condition) check_that((condition) != 0, #condition, __FILE__, __LINE__)
#define CHECK_STATUS(expression, want) check_status((expression), (want), #expression, __FILE__, __LINE__)

/* The path of a fixture file, in the directory the program was given; the
 * string lasts until the next call. */
const char *fixture_path(const char *name);
/* A fixture file's bytes, malloc'd (free them); NULL, with a failed check,
 * when it cannot be read. */
unsigned char *read_fixture(const char *name, size_t *size);
/* A path in the run's scratch directory, which is removed with all its
 * files after the run; the string lasts until the next call. */
const char *scratch_path(const char *name);

struct test_case {
    const char *name;
    void (*run)(void);
};

/* Runs the cases with argv[1] as the fixture directory. Returns the
 * program's exit status: 0 when every check passed and nothing was
 * printed. */
int run_cases(int argc, char **argv, const struct test_case *cases, size_t count);

#endif
