/* main.c drives a counter kept in counter.c and waits with the assembler
 * routine delay() of delay.as; the LEDs show the count. */
#include <dspic.h>
#include "board.h"
#include "counter.h"

extern void delay(unsigned int loops);

int main(void)
{
    LED_TRIS = 0;
    counter_reset(10);
    for (;;) {
        LED_PORT = counter_step();
        delay(DELAY_LOOPS);
    }
    return 0;
}
