// Any bytes as the command list, any node, any program directory: the list
// written back holds the old list's lines up to the first Ctrl-Z, each ending
// in CR LF, every line equal to the node's launch line replaced by its call
// line and every other carried over whole; then the Ctrl-Z and all behind it
// as they were.
//
// Input: the node, the length of the program's directory, that many bytes of
// it (a host path below the root, / separating), then the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "convert/command_list.hpp"
#include "harness.hpp"
#include "support/fileio.hpp"
#include "support/host/host.hpp"
#include "support/host/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelq::fuzz;

// The directory as the program shows it: Z:, the path with backslashes, a
// backslash, letters a to z in capitals.
std::string ProgramDirText(std::string hostDir) {
  std::string text = "Z:/" + hostDir + "/";
  for (char& c : text) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The new list, worked out from the old one's bytes: a line ends at CR LF or
// at CR alone, LF alone is part of a line, Ctrl-Z ends the lines. Lines and
// launch lines are compared whole, however long.
std::string Rewritten(std::string_view text, const std::string& launch, const std::string& call) {
  const std::string_view list = text.substr(0, text.find('\x1a'));
  const std::string_view rest = text.substr(list.size());
  std::string rewritten;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t cr = std::min(list.find('\r', at), list.size());
    std::string_view line = list.substr(at, cr - at);
    at = cr + 1;
    if (at < list.size() && list[at] == '\n') ++at;
    rewritten += line == launch ? call : std::string(line);
    rewritten += "\r\n";
  }
  return rewritten + std::string(rest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::host::Use(zelq::host::SystemHost());
  EnterWorkDirectory();
  fs::create_directory("L");
  // The drives are learnt once, here, from a path in no drive tree; every
  // directory assumed later then reads Z:\ and the path.
  zelq::host::AssumeProgramPath("/zelq-upgrade");
  zelq::host::ProgramPath();
  zelq::StartProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int node = data[0];
  const std::size_t dirLength = std::min<std::size_t>(data[1], size - 2);
  std::string dir(reinterpret_cast<const char*>(data + 2), dirLength);
  std::replace(dir.begin(), dir.end(), '\0', '_');  // no path holds one
  const std::string_view list(reinterpret_cast<const char*>(data + 2 + dirLength),
                              size - 2 - dirLength);

  zelq::host::AssumeProgramPath("/" + dir + "/zelq-upgrade");
  const fs::path nodeDir = "Quor" + std::to_string(node);
  fs::create_directory(nodeDir);
  std::string config(777, '\0');  // the first record's hostDir: "L"
  config[0] = 1;
  config[1] = 'L';
  Write(nodeDir / "Quorvex.cfg", config);
  Write("L/3rdparty.dat", list);

  zelq::RewriteCommandList(node);  // a stop would end the fuzzer with its code

  const std::string programDir = ProgramDirText(dir);
  const std::string launch = programDir + "Quorvex /N* /E " + std::to_string(node);
  const std::string call = "Call " + programDir + "Go-ZELQ.BAT * " + std::to_string(node);
  if (Read("L/3rdparty.dat") != Rewritten(list, launch, call)) Broken("the list as rewritten");
  if (Read("NewParty.qvx")) Broken("NewParty.qvx is left");
  // A directory of a few entries: the program reads it again after each change.
  fs::remove_all(nodeDir);
  return 0;
}
