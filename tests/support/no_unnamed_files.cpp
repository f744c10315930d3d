// no-unnamed-files PROGRAM [ARGUMENT...]: runs the program as on a file
// system that makes no unnamed files.
#include <unistd.h>

#include <cstdio>

#include "testing/unnamed_files.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || !zelq::testing::RefuseUnnamedFiles()) {
    std::fputs("usage: no-unnamed-files PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
