// A file system of its own for one test: tmpfs, or an ext4 image with
// 128-byte inodes (whole-second time stamps) mounted on a loop device, which
// takes root. Unmounted when the test is done.
#pragma once

#include <filesystem>
#include <string>

#include "testing/temp_dir.hpp"

namespace zelq::testing {

struct Mounted {
  TempDir dir;
  std::filesystem::path root;
  std::string unavailable;  // why the file system cannot be had

  explicit Mounted(const std::string& kind, int megabytes = 64);  // "tmpfs" or "ext4"
  ~Mounted();
  // Mounted again read-only, or again writable; false where that fails.
  bool Remount(bool readOnly);
};

}  // namespace zelq::testing
