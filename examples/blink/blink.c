/* Blinks an LED on port D from the timer 1 interrupt of a dsPIC30F6014. */
#include <dspic.h>

#define TICKS_PER_TOGGLE 25

volatile unsigned int ticks;          /* uninitialised: bss */
unsigned char led_state = 1;          /* initialised: data + idata */
bit blinking;                         /* one bit in bitbss */

/* Timer 1 interrupt: vector address 0x1A */
void __attribute__((interrupt(VECTOR_T1))) timer1_isr(void)
{
    IFS0 &= ~T1IF;
    if (++ticks >= TICKS_PER_TOGGLE) {
        ticks = 0;
        led_state ^= 1;
        LED_PORT = led_state;
    }
}

static void timer1_init(unsigned int period)
{
    TMR1 = 0;
    PR1 = period;
    IFS0 &= ~T1IF;
    IEC0 |= T1IE;
    T1CON = TON;
}

int main(void)
{
    LED_TRIS = 0;
    blinking = 1;
    timer1_init(20000);
    for (;;) {
        /* everything happens in the interrupt */
    }
    return 0;
}
