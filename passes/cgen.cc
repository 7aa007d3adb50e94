#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("cgen", argc, argv);
  return 0;
}
