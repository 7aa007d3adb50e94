#include "hal.h"
#include <dspic.h>
void timer_start(unsigned int period) { PR1 = period; T1CON = TON; }
