/*
 * Turns the names of a forecast into host paths and sorts them by what stands there now.
 * HostFilesOf asks the host layer for the path behind a name, and Sort puts that path into at most
 * one set, by its type on disk. PrintList then writes one such set, for people or for other tools.
 */
#include "check/host_files.hpp"

#include <filesystem>
#include <system_error>

#include "common/visible.hpp"

namespace zelq::check {
namespace {

namespace fs = std::filesystem;

void Sort(const fs::path& path, NameUse::How how, HostFiles& files) {
  std::error_code error;
  // The entry itself is asked, not what it points at, so a link to a plain file counts as a link.
  const fs::file_type type = fs::symlink_status(path, error).type();
  if (type == fs::file_type::symlink) {
    files.links.insert(path.string());
  } else if (how != NameUse::How::LookedUp && type == fs::file_type::regular) {
    files.touched.insert(path.string());
  } else if (how != NameUse::How::LookedUp && type == fs::file_type::not_found) {
    files.created.insert(path.string());
  }
}

}  // namespace

HostFiles HostFilesOf(const Forecast& forecast) {
  HostFiles files;
  for (const NameUse& use : forecast.uses) {
    std::string reached;
    // A name that reaches nothing the host can name is no file a run touches.
    if (host::HostPath(use.name, reached) != 0) {
      host::UnfollowedLink link;
      if (host::UnfollowedLinkOn(use.name, link) == 0) files.unfollowed.emplace(link.path, link);
      continue;
    }
    Sort(reached, use.how, files);
    if (use.how != NameUse::How::Created) continue;
    // Without a separator the result is npos, and npos + 1 wraps to 0, so the whole name is taken.
    const std::size_t last = use.name.find_last_of("\\/:");
    Sort(fs::path(reached).parent_path() / use.name.substr(last + 1), use.how, files);
  }
  for (const std::string& path : files.touched) files.created.erase(path);
  return files;
}

void PrintList(const std::set<std::string>& paths, bool nulls, std::FILE* out) {
  for (const std::string& path : paths) {
    if (nulls) {
      std::fwrite(path.data(), 1, path.size() + 1, out);
    } else {
      std::fprintf(out, "%s\n", tools::Visible(path).c_str());
    }
  }
}

}  // namespace zelq::check
