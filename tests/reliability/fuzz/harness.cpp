/*
 * Gives a fuzz target a work directory, whole-file reading and writing, and one way to fail.
 * EnterWorkDirectory has to come first, as relative names given to Write and Read resolve against
 * the directory it enters. A failed write ends in Broken, while a file that cannot be opened for
 * reading gives nullopt.
 */
#include "harness.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zelq::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path& WorkDirectory() {
  static fs::path directory;
  return directory;
}

void RemoveWorkDirectory() {
  std::error_code ignored;
  fs::remove_all(WorkDirectory(), ignored);
}

}  // namespace

fs::path EnterWorkDirectory() {
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "zelq-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    throw std::runtime_error("no work directory");
  WorkDirectory() = pattern;
  // Registered after WorkDirectory() has built its static path, so the handler runs before that
  // path is destroyed.
  std::atexit(RemoveWorkDirectory);
  return pattern;
}

void Write(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Broken("cannot write " + file.string());
}

std::optional<std::string> Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Broken(std::string_view what) {
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  // abort runs no atexit handlers, so the work directory stays behind.
  std::abort();
}

}  // namespace zelq::fuzz
