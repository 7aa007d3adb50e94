/* Every language extension of examples/README.md. */
#include <dspic.h>
#include "config.h"
#include "hal.h"
bit ready;
ydata bit sampled;
persistent int boots;
ydata int samples[4];
ydata int scale = 2;
int __attribute__((space(ydata))) window;
int __attribute__((space(ymemory))) history[2];
void __attribute__((interrupt(VECTOR_T1))) timer1_isr(void) { ready = 1; }
void vector_14(void) { sampled = 1; }
int main(void)
{
    boots++;
    timer_start(TIMER_PERIOD);
    uart_send(FIRMWARE_VERSION + SIZEOF_INT + HAVE_MEMSET);
    while (!ready)
        ;
    return samples[0] + scale + window + history[1];
}
