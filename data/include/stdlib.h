/* General utilities of the Tolvex C library. */
#ifndef TOLVEX_STDLIB_H
#define TOLVEX_STDLIB_H

#ifndef TOLVEX_SIZE_T
#define TOLVEX_SIZE_T
typedef unsigned int size_t;
#endif

extern int abs(int n);
extern int rand(void);
extern void srand(unsigned int seed);

#endif
