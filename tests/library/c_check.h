/* The check of the C callers of the library's tests: a failed condition is reported with its
 * place and counted; the program ends with a failure when any check failed. */
#ifndef KORVAL_TESTS_C_CHECK_H
#define KORVAL_TESTS_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

#endif
