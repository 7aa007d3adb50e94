#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("hexmrg", argc, argv);
  return 0;
}
