/* In the library, but no part of the program: the linker leaves it out. */
#include "hal.h"
int spare_part(void) { return 42; }
