// The Linux build's option tables on the Windows build's programs under
// Wine, whose getopt_long is mingw-w64's. The lines whose output shows a
// path are left out: Windows spells it its own way. Built with the Linux
// programs; the Windows build's tests run it, with the build and the Wine to
// run it in the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/process.hpp"
#include "tools/option_tables.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

TEST(WindowsOptionsTest, EveryProgramsTable) {
  const std::string wine = Environment("ZELQ_WINE");
  const fs::path build = Environment("ZELQ_WINDOWS_BUILD");
  ASSERT_TRUE(fs::is_regular_file(wine));
  for (const OptionTable& table : OptionTables()) {
    SCOPED_TRACE(table.program);
    const fs::path program = table.program == "zelq-upgrade"
                                 ? build / "zelq-upgrade.exe"
                                 : build / "tools" / (table.program + ".exe");
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
    RunOptionTable(table, {wine}, program.string(), false);
  }
}

}  // namespace
}  // namespace zelq
