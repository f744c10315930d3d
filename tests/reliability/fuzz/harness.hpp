// What both fuzz targets need: a directory of their own to work in, and
// whole files written and read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelq::fuzz {

// Makes a fresh directory (on /dev/shm where there is one: the program flushes
// every file it writes, which costs nothing there), makes it the current one
// and removes it at exit. Its full path.
std::filesystem::path EnterWorkDirectory();

void Write(const std::filesystem::path& file, std::string_view bytes);
std::optional<std::string> Read(const std::filesystem::path& file);  // nullopt: not there

// Reports a broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Broken(std::string_view what);

}  // namespace zelq::fuzz
