#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("hexconv", argc, argv);
  return 0;
}
