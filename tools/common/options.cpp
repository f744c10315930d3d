#include "common/options.hpp"

#include <getopt.h>

#include <cstdio>

#include "common/visible.hpp"
#include "support/host/host.hpp"
#include "support/host/process.hpp"

namespace zelq::tools {
namespace {

constexpr int kFirstLong = 256;  // above every short option's character

// Why getopt_long refused the option it returned '?' for; it was told to
// keep its own messages, which take two lines and name no tool.
// An unknown short option is in optopt, and may stand inside a group of
// them that getopt_long has not left yet; a refused long one is the word
// before optind.
std::string Refusal(char** argv, std::span<const OptionSpec> specs) {
  if (optopt > 0 && optopt < kFirstLong && optopt != 'h')
    return "unknown option -" + Visible(std::string(1, static_cast<char>(optopt)));
  const std::string_view word = argv[optind - 1];
  const std::string_view name = word.substr(2, word.find('=') - 2);
  int prefixOf = 0;
  for (const OptionSpec& spec : specs) {
    if (spec.name == name) return "--" + std::string(name) + " takes no value";
    prefixOf += spec.name.starts_with(name) ? 1 : 0;
  }
  for (std::string_view own : {"help", "version"}) {
    if (own == name) return "--" + std::string(name) + " takes no value";
    prefixOf += own.starts_with(name) ? 1 : 0;
  }
  return (prefixOf > 1 ? "ambiguous option " : "unknown option ") + Visible(word.substr(0, word.find('=')));
}

}  // namespace

int UsageError(std::string_view tool, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s (try --help)\n", static_cast<int>(tool.size()), tool.data(),
               static_cast<int>(message.size()), message.data());
  return 2;
}

CommandLine ParseCommandLine(int argc, char** argv, std::string_view tool,
                             std::span<const OptionSpec> specs, std::string_view usage) {
  zelq::host::Use(zelq::host::SystemHost());
  // Before anything moves: a host may know its program file by nothing else.
  zelq::host::NoteInvocation(argv[0]);
  std::vector<std::string> names;  // getopt_long wants them NUL-ended
  for (const OptionSpec& spec : specs) names.emplace_back(spec.name);
  std::vector<option> table;
  for (std::size_t i = 0; i < specs.size(); ++i)
    table.push_back({names[i].c_str(), specs[i].takesValue ? required_argument : no_argument,
                     nullptr, kFirstLong + static_cast<int>(i)});
  const int version = kFirstLong + static_cast<int>(specs.size());
  table.push_back({"help", no_argument, nullptr, 'h'});
  table.push_back({"version", no_argument, nullptr, version});
  table.push_back({nullptr, 0, nullptr, 0});

  CommandLine line;
  opterr = 0;
  // The leading ':' tells a missing value apart from an unknown option.
  for (int got; (got = getopt_long(argc, argv, ":h", table.data(), nullptr)) != -1;) {
    if (got == 'h') {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      line.exitStatus = 0;
      return line;
    }
    if (got == version) {
      std::printf("%.*s (zelq-upgrade) %s\n", static_cast<int>(tool.size()), tool.data(),
                  ZELQ_VERSION);
      line.exitStatus = 0;
      return line;
    }
    // mingw-w64's getopt_long answers ':' also for a value given to an
    // option that takes none.
    if (got == ':' && std::string_view(argv[optind - 1]).find('=') == std::string_view::npos) {
      line.exitStatus = UsageError(tool, Visible(argv[optind - 1]) + " needs a value");
      return line;
    }
    if (got < kFirstLong) {
      line.exitStatus = UsageError(tool, Refusal(argv, specs));
      return line;
    }
    line.options.push_back({specs[static_cast<std::size_t>(got - kFirstLong)].name,
                            optarg != nullptr ? optarg : ""});
  }
  line.operands.assign(argv + optind, argv + argc);
  return line;
}

}  // namespace zelq::tools
