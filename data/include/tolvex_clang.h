/* The language extensions of the Tolvex compiler, told to clang. The
 * compilation database of the driver (--compdb) has clang read this header
 * first (-include), so that clangd and clang-tidy parse dsPIC C as Tolvex
 * does; the Tolvex preprocessor never reads it, and a source has no need
 * to include it. */
#ifndef TOLVEX_CLANG_H
#define TOLVEX_CLANG_H

/* bit flag;  a variable of one bit (psect bitbss): to clang a _Bool. */
typedef _Bool bit;

/* Where a variable goes, no part of its type: persistent (nvram, not
 * cleared at start-up), ydata (Y memory), near and far. */
#define persistent
#define ydata
#define near
#define far

/* __attribute__((interrupt(N))): the interrupt function of vector address
 * N. clang checks that N is a constant and keeps it as an annotation (its
 * own interrupt attribute means something else). */
#define interrupt(vector) annotate("tolvex interrupt", vector)
#define __interrupt__(vector) annotate("tolvex interrupt", vector)

/* Tolvex passes over attributes it does not know, such as
 * __attribute__((space(ydata))); so does clang here. */
#pragma clang diagnostic ignored "-Wunknown-attributes"

#endif
