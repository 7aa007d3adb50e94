#include <pin map.h>
void uart_send(int c);
void timer_start(unsigned int period);
int spare_part(void);
