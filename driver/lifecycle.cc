#include "driver/lifecycle.h"

#include <cstdio>

namespace tolvex {

int driver_main(int, char**) {
  std::puts("KORVANE Tolvex COMPILER (Microchip dsPIC) V9.50");
  return 0;
}

}  // namespace tolvex
