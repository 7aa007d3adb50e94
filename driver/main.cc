#include "driver/core/lifecycle.h"

int main(int argc, char** argv) { return tolvex::driver_main(argc, argv); }
