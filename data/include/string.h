/* String and memory functions of the Tolvex C library. */
#ifndef TOLVEX_STRING_H
#define TOLVEX_STRING_H

#ifndef TOLVEX_SIZE_T
#define TOLVEX_SIZE_T
typedef unsigned int size_t;
#endif

extern void *memset(void *dest, int c, size_t n);
extern void *memcpy(void *dest, const void *src, size_t n);
extern size_t strlen(const char *s);

#endif
