#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("prep", argc, argv);
  return 0;
}
