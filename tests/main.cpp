#include <gtest/gtest.h>

#include "support/host/host.hpp"
#include "support/host/process.hpp"

// As the programs start: the system's host behind the door, which, where it
// knows its program file by its first argument alone, finds the test program's.
int main(int argc, char** argv) {
  zelq::host::Use(zelq::host::SystemHost());
  zelq::host::NoteInvocation(argv[0]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
