#include <gtest/gtest.h>

#include "support/host/process.hpp"

// As the programs start: a host that knows its program file by its first
// argument alone finds the test program's.
int main(int argc, char** argv) {
  zelq::host::NoteInvocation(argv[0]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
