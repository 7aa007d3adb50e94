#ifndef COUNTER_H
#define COUNTER_H

void counter_reset(unsigned int limit);
unsigned int counter_step(void);

#endif
