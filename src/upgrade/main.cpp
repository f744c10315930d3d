#include "support/fileio.hpp"

int main() {
  zelq::StartProgram();
  zelq::EndProgram(0);
}
