#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("asmb", argc, argv);
  return 0;
}
