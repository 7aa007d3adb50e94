/* Initialised and uninitialised data in X and Y memory of a dsPIC30F6014:
 * a filter whose coefficients live in Y memory next to its delay line. */
#include <dspic.h>
#include <string.h>

#define TAPS 8
#define BLOCK 16

int samples[BLOCK];                       /* X, cleared:     32 bytes */
int results[BLOCK];                       /* X, cleared:     32 bytes */
int gain = 3;                             /* X, copied:       2 bytes */
struct window { int first, last; } span = {0, BLOCK - 1};  /* X, copied: 4 bytes */
bit ready, overflow;                      /* X bit variables: 2 bits */

ydata int delay_line[TAPS];               /* Y, cleared:     16 bytes */
int __attribute__((space(ydata))) taps[TAPS] = {1, 2, 4, 8, 8, 4, 2, 1};  /* Y, copied: 16 bytes */

const char name[] = "fir8";               /* constant in program memory */

static int filter(int x)
{
    static int position;                  /* X, cleared: 2 bytes */
    int acc = 0;
    int i;
    delay_line[position] = x;
    for (i = 0; i < TAPS; i++)
        acc += taps[i] * delay_line[(position + i) % TAPS];
    position = (position + 1) % TAPS;
    return acc * gain;
}

int main(void)
{
    int i;
    memset(results, 0, sizeof results);
    for (;;) {
        for (i = span.first; i <= span.last; i++)
            results[i] = filter(samples[i]);
        ready = 1;
        if (strlen(name) != 4)
            overflow = 1;
    }
    return 0;
}
