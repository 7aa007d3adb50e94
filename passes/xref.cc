#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("xref", argc, argv);
  return 0;
}
