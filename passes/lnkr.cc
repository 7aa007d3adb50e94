#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("lnkr", argc, argv);
  return 0;
}
