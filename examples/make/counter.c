/* A wrapping counter, reset by the external interrupt INT0 as well. */
#include <dspic.h>
#include "counter.h"

static unsigned int value;
static unsigned int limit = 100;

void counter_reset(unsigned int new_limit)
{
    limit = new_limit;
    value = 0;
}

unsigned int counter_step(void)
{
    if (++value >= limit)
        value = 0;
    return value;
}

/* INT0 interrupt, named after its vector address 0x14 */
void vector_14(void)
{
    value = 0;
    IFS0 &= ~0x0001;
}
