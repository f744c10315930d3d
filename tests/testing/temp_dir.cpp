/*
 * Gives a test its own directory and the means to fill, read and lock files in it. TempDir and
 * InDirectory each undo in the destructor what the constructor did, so a test that leaves early
 * still cleans up. Files go through as raw bytes, and one that cannot be opened throws.
 */
#include "testing/temp_dir.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zelq::testing {

// A name nobody holds, made by the one who creates it, on every host.
TempDir::TempDir() {
  static std::mt19937_64 numbers{std::random_device{}()};
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = base / ("zelq-" + std::to_string(numbers() % 1000000000));
    // False means that the name is already taken, so another number is tried; other failures
    // throw.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("no fresh directory in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and directories must not keep the tree from going.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// The old directory is read before the change. The current directory belongs to the whole process,
// so other threads see the change too.
InDirectory::InDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

InDirectory::~InDirectory() { std::filesystem::current_path(previous_); }

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Covers a file that did not open as well, since writing to a failed stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only the write bits go, so 0644 becomes 0444.
void MakeReadOnly(const std::filesystem::path& file) {
  std::filesystem::permissions(file,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

}  // namespace zelq::testing
