/* A UART1 error interrupt (vector 96h, above the dsPIC30F table) and its
 * alternative-table twin (196h), on a dsPIC33F. */
#include <dspic.h>

volatile unsigned int errors;
volatile unsigned int debug_errors;

void __attribute__((interrupt(0x96))) uart1_error(void)
{
    ++errors;
}

/* The alternative vector, named by its address. */
void vector_196(void)
{
    ++debug_errors;
}

int main(void)
{
    for (;;) {
    }
    return 0;
}
