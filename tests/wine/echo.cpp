// The other program of the runner's tests: it writes back its directory, its
// arguments as CommandLineToArgvW reads them and its standard input, each
// between << and >>, and ends with 3.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string echoed = "<<" + std::filesystem::current_path().string() + ">>";
  for (int i = 1; i < count; ++i) echoed += "<<" + Narrow(argv[i]) + ">>";
  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  echoed += "<<" + input + ">>";
  std::fputs(echoed.c_str(), stdout);
  std::fflush(stdout);
  return 3;
}
