#include "passlib.h"

int main(int argc, char** argv) {
  passes::start("cfe", argc, argv);
  return 0;
}
