// Writes a game tree in the 1.0 layouts, with contents that follow from the
// node and record numbers alone, so that whoever reads the tree afterwards can
// compute every byte it should hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "common/options.hpp"
#include "convert/command_list.hpp"
#include "convert/node_files.hpp"
#include "convert/records.hpp"
#include "support/paths.hpp"

namespace fs = std::filesystem;
using namespace zelq;

namespace {

// The formulas under "Contents" are what a reader of the tree computes from; ConfigRecord,
// PlayerRecord and the list written in main must change together with them.
constexpr std::string_view kUsage = R"(usage: make-sample-tree [OPTION...] DIR

Writes a ZELQ 1.0 game tree into DIR (created if missing; files in the way
are overwritten):
  DIR/Quor<n>/Quorvex.Cfg   configuration records of 777 bytes
  DIR/Quor<n>/Players.Qvx   player records of 325 bytes
  <host>/3rdparty.dat       the host's command list

Options:
  --nodes LIST        node numbers, e.g. 0-3,7,255 (default 0-3)
  --players N         player records per node (default 3; 0 gives empty files)
  --configs N         configuration records per node (default 1)
  --host-dir TEXT     hostDir stored in every configuration record (default
                      Host). The list goes where the program, run in DIR,
                      looks for TEXT\3rdparty.dat: Z: (any case) is the
                      drive of DIR, other drives are refused; \ and / both
                      separate; a name without a leading one is taken from
                      DIR. Directories are created in the case given.
  --program-dir TEXT  directory text of the launch lines, with its trailing
                      backslash (default: DIR in DOS form, upper-cased, as
                      the program sees it when copied into DIR outside a
                      drive_<letter> tree: Z:\TMP\TREE\)
  -h, --help          this text
  --version           the version

Contents, for node n, configuration record r and player record p (from 0):
  bytes of a text past its length are 0xEE, as a 1.0 program may leave them
  configuration: hostDir TEXT; secondText "Node <n> record <r>";
    numberK (K = 1 to 4) = (1000n + 4r + K - 1) mod 65536;
    byteValue = (n + r) mod 256;
    thirdText (n + r) mod 256 characters, character i = 'a' + i mod 26
  player: shortText "Player <p> of node <n>";
    byteK (K = 1 to 6) = (n + p + K) mod 256;
    long1 = (65536n + p) mod 2^32; widenedNumber = (n + 3p) mod 256;
    long2 = 0xFFFFFFFF - long1; word1 = (257p + n) mod 65536;
    byte7 = 7p mod 256;
    longText (n + p) mod 256 characters, character i = 'A' + i mod 26
  command list (CR LF lines): "; Command list of a sample host"; for each
    node the launch line <program-dir>Quorvex /N* /E <n> and then
    C:\DOORS\OTHER\Other.exe /N <n>; last "; end"
)";

constexpr std::string_view kTool = "make-sample-tree";
// The loop in main tests these names one by one and takes whatever is left for program-dir, so a
// new option needs its own branch before the last.
constexpr tools::OptionSpec kOptions[] = {
    {"nodes", true}, {"players", true}, {"configs", true}, {"host-dir", true}, {"program-dir", true}};

constexpr std::uint8_t kFiller = 0xEE;

// Ends the program at once with the status of a usage error. Files written so far stay in the
// tree.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make-sample-tree: %s\n", message.c_str());
  std::exit(2);
}

// Reads a whole decimal number from 0 to `most`, or ends the program. The copy gives strtoul the
// NUL it needs.
unsigned long Number(std::string_view text, unsigned long most) {
  std::string digits(text);
  char* end = nullptr;
  unsigned long value = std::strtoul(digits.c_str(), &end, 10);
  // strtoul alone would read an empty text as 0, stop quietly at the x of "3x" and turn "-1" into
  // a huge number. One too large for the type comes back as the type's maximum, which is above
  // `most` as the callers set it.
  if (digits.empty() || *end != '\0' || digits[0] == '-' || value > most)
    Fail("not a number from 0 to " + std::to_string(most) + ": " + digits);
  return value;
}

// "0-3,7" gives 0, 1, 2, 3 and 7. Numbers named twice count once, and an empty list gives no
// nodes. An empty item between two commas ends in Fail, through Number.
std::set<int> NodeList(std::string_view list) {
  std::set<int> nodes;
  while (!list.empty()) {
    std::string_view item = list.substr(0, list.find(','));
    // Drops the item and its comma; the last item has no comma, and min keeps the cut within the
    // list.
    list.remove_prefix(std::min(list.size(), item.size() + 1));
    std::size_t dash = item.find('-');
    unsigned long first = Number(item.substr(0, dash), kNodeCount - 1);
    unsigned long last =
        dash == std::string_view::npos ? first : Number(item.substr(dash + 1), kNodeCount - 1);
    if (last < first) Fail("a range of nodes runs upwards: " + std::string(item));
    for (unsigned long n = first; n <= last; ++n) nodes.insert(static_cast<int>(n));
  }
  return nodes;
}

// The text must fit both the field and the one-byte length; nothing here checks that, the callers
// keep to it.
template <std::size_t Capacity>
void Fill(CountedString<Capacity>& field, std::string_view text) {
  field.length = static_cast<std::uint8_t>(text.size());
  // The filler goes in first and the text over it, so that what lies past the length is filler.
  field.text.fill(static_cast<char>(kFiller));
  text.copy(field.text.data(), text.size());
}

// Starts over after 26 letters: 27 of them from 'a' end in 'a' again.
std::string Letters(std::size_t count, char first) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>(first + i % 26));
  return text;
}

OldConfigRecord ConfigRecord(int n, unsigned long r, std::string_view hostDir) {
  OldConfigRecord record{};
  Fill(record.hostDir, hostDir);
  Fill(record.secondText, "Node " + std::to_string(n) + " record " + std::to_string(r));
  // The cast below keeps the low 16 bits. For node 255, record 0, number1 is 255000 mod 65536 =
  // 58392, and the next three follow as 58393 to 58395.
  Le16* numbers[] = {&record.number1, &record.number2, &record.number3, &record.number4};
  for (unsigned k = 0; k < 4; ++k)
    *numbers[k] = Le16Of(static_cast<std::uint16_t>(1000u * n + 4 * r + k));
  record.byteValue = static_cast<std::uint8_t>(n + r);
  Fill(record.thirdText, Letters((n + r) % 256, 'a'));
  return record;
}

OldPlayerRecord PlayerRecord(int n, unsigned long p) {
  OldPlayerRecord record{};
  Fill(record.shortText, "Player " + std::to_string(p) + " of node " + std::to_string(n));
  std::uint8_t* bytes[] = {&record.byte1, &record.byte2, &record.byte3,
                           &record.byte4, &record.byte5, &record.byte6};
  // k counts from 0 where the usage text counts K from 1, hence the + 1.
  for (unsigned k = 0; k < 6; ++k) *bytes[k] = static_cast<std::uint8_t>(n + p + k + 1);
  // Cut to 32 bits, also where unsigned long has 64. Node 1, record 2 gives 65538, and long2 below
  // is its complement, 4294901757.
  std::uint32_t long1 = static_cast<std::uint32_t>(65536u * n + p);
  record.long1 = Le32Of(long1);
  record.widenedNumber = static_cast<std::uint8_t>(n + 3 * p);
  record.long2 = Le32Of(0xFFFFFFFFu - long1);
  record.word1 = Le16Of(static_cast<std::uint16_t>(257 * p + n));
  record.byte7 = static_cast<std::uint8_t>(7 * p);
  Fill(record.longText, Letters((n + p) % 256, 'A'));
  return record;
}

// Writes the record's bytes as they lie in memory, so its type must have the file's exact layout.
// A failed write is not reported here: the stream remembers it until Close.
template <typename Record>
void Append(std::ofstream& out, const Record& record) {
  auto bytes = BytesOf(record);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A directory that already exists is no error.
void MakeDirectories(const fs::path& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) Fail("cannot create " + directory.string() + ": " + error.message());
}

// Binary mode matters for the list: in text mode Windows would put another CR before each LF.
std::ofstream Create(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) Fail("cannot create " + file.string());
  return out;
}

// Closing writes out what is still buffered, so only the test after it sees every failure,
// including those of earlier writes.
void Close(std::ofstream& out, const fs::path& file) {
  out.close();
  if (!out) Fail("cannot write " + file.string());
}

// Where the program, run from the tree directory, finds the list that hostDir
// names: the name it composes is hostDir + "\\3rdparty.dat".
fs::path ListPath(const fs::path& tree, const std::string& hostDir) {
  std::string name = hostDir + "\\3rdparty.dat";
  // Where the host's names have drives (Windows), a full DOS name is one.
  if (fs::path(name).has_root_name()) return fs::path(name);
  // The drive goes before the test for a leading separator at the end; "Z:\A" would otherwise
  // count as a name within the tree. It gives /A/3rdparty.dat, while "Host" gives
  // Host/3rdparty.dat under the tree.
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'Z' && name[0] != 'z') Fail("only drive Z: is known: " + hostDir);
    name.erase(0, 2);  // the tree lies on Z:, so "Z:name" is relative to it too
  }
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name.starts_with('/') ? fs::path(name) : tree / name;
}

// Expects an absolute path: /tmp/tree becomes Z:\TMP\TREE\.
std::string DosForm(const fs::path& directory) {
  std::string text = (directory.has_root_name() ? "" : "Z:") + directory.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  // The root already ends in a separator and must not get a second one.
  if (!text.ends_with('\\')) text += '\\';
  return UpperCased(text);
}

}  // namespace

int main(int argc, char** argv) {
  std::set<int> nodes = NodeList("0-3");
  unsigned long players = 3, configs = 1;
  std::string hostDir = "Host";
  std::string programDir;
  bool programDirGiven = false;
  tools::CommandLine line = tools::ParseCommandLine(argc, argv, kTool, kOptions, kUsage);
  // Comes first, since the options and operands are incomplete when the command line was ended
  // early.
  if (line.exitStatus) return *line.exitStatus;
  // In order, so the last of several equal options wins.
  for (const tools::Option& option : line.options) {
    const std::string_view value = option.value;
    if (option.name == "nodes") nodes = NodeList(value);
    else if (option.name == "players") players = Number(value, 1'000'000'000);
    else if (option.name == "configs") configs = Number(value, 1'000'000'000);
    else if (option.name == "host-dir") hostDir = value;
    else programDir = value, programDirGiven = true;
  }
  if (line.operands.empty()) return tools::UsageError(kTool, "no DIR given");
  if (line.operands.size() > 1) return tools::UsageError(kTool, "more than one DIR");
  const std::string& treeArgument = line.operands.front();
  // The length of a stored text is a single byte.
  if (hostDir.size() > 255 || programDir.size() > 255) Fail("a text holds at most 255 characters");

  // Must come before canonical, which fails for a path that does not exist.
  MakeDirectories(treeArgument);
  // The program learns its directory with symbolic links resolved.
  fs::path tree = fs::canonical(treeArgument);
  if (!programDirGiven) programDir = DosForm(tree);

  // A set runs upwards, so the directories here and the launch lines below come in the same order,
  // whatever order the option had.
  for (int n : nodes) {
    fs::path node = tree / NodeDirUnder("", n);
    MakeDirectories(node);
    fs::path configFile = node / "Quorvex.Cfg";
    std::ofstream config = Create(configFile);
    for (unsigned long r = 0; r < configs; ++r) Append(config, ConfigRecord(n, r, hostDir));
    Close(config, configFile);
    fs::path playerFile = node / "Players.Qvx";
    std::ofstream player = Create(playerFile);
    for (unsigned long p = 0; p < players; ++p) Append(player, PlayerRecord(n, p));
    Close(player, playerFile);
  }

  fs::path listFile = ListPath(tree, hostDir);
  // The list may lie outside the tree, so its directory is made separately.
  MakeDirectories(listFile.parent_path());
  std::ofstream list = Create(listFile);
  list << "; Command list of a sample host\r\n";
  for (int n : nodes) {
    list << LaunchLine(programDir, n) << "\r\n";
    list << "C:\\DOORS\\OTHER\\Other.exe /N " << n << "\r\n";
  }
  list << "; end\r\n";
  Close(list, listFile);
  return 0;
}
