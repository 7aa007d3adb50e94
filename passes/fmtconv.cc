#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("fmtconv", argc, argv);
  return 0;
}
