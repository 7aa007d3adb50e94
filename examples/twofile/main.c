/* Two C files and an assembler source: main.c drives a counter kept in
 * counter.c and waits with the assembler routine delay() of delay.as. */
#include <dspic.h>
#include "counter.h"

extern void delay(unsigned int loops);

int main(void)
{
    LED_TRIS = 0;
    counter_reset(10);
    for (;;) {
        LED_PORT = counter_step();
        delay(5000);
    }
    return 0;
}
