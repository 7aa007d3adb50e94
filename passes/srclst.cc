#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("srclst", argc, argv);
  return 0;
}
