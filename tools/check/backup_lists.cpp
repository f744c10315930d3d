/*
 * Splits the names of a forecast into two sets of host paths, the regular files that exist and the
 * paths where nothing stands yet, and prints such a set for people or programs.
 */
#include "check/backup_lists.hpp"

#include <filesystem>
#include <system_error>

#include "common/visible.hpp"
#include "support/host/files.hpp"

namespace zelq::check {
namespace {

namespace fs = std::filesystem;

void Sort(const fs::path& path, BackupLists& lists) {
  // The error_code overload throws nothing, and a link is not followed: a link, a directory or a
  // look-up with any other outcome lands in neither set.
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::regular) {
    lists.touched.insert(path.string());
  } else if (status.type() == fs::file_type::not_found) {
    lists.created.insert(path.string());
  }
}

}  // namespace

BackupLists ListsOf(const Forecast& forecast) {
  BackupLists lists;
  for (const NameUse& use : forecast.uses) {
    std::string reached;
    // A name that reaches nothing the host can name is no file a run touches.
    if (host::HostPath(use.name, reached) != 0) continue;
    Sort(reached, lists);
    if (!use.created) continue;
    const std::size_t last = use.name.find_last_of("\\/:");
    Sort(fs::path(reached).parent_path() / use.name.substr(last + 1), lists);
  }
  for (const std::string& path : lists.touched) lists.created.erase(path);
  return lists;
}

void PrintList(const std::set<std::string>& paths, bool nulls, std::FILE* out) {
  for (const std::string& path : paths) {
    if (nulls) {
      // The extra byte is the string's own terminator, so "ab" goes out as three bytes.
      std::fwrite(path.data(), 1, path.size() + 1, out);
    } else {
      std::fprintf(out, "%s\n", tools::Visible(path).c_str());
    }
  }
}

}  // namespace zelq::check
