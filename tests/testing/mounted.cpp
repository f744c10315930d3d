/*
 * Mounts a file system in a temporary directory through shell commands and unmounts it again. The
 * constructor does not throw when mounting fails but leaves the reason in `unavailable`, which a
 * test must look at before it uses `root`; the destructor reads the same field to know whether
 * there is anything to unmount.
 */
#include "testing/mounted.hpp"

#include <unistd.h>

#include "testing/process.hpp"

namespace zelq::testing {

Mounted::Mounted(const std::string& kind, int megabytes) {
  root = dir / "mnt";
  std::filesystem::create_directory(root);
  const std::string image = (dir / "image").string(), at = root.string();
  const std::string size = std::to_string(megabytes) + "m";
  // For ext4 the image is first given its size, then formatted, then mounted, each step only if
  // the one before succeeded. mkfs needs -F because the image is a plain file and not a block
  // device.
  const std::string command = kind == "tmpfs"
                                  ? "mount -t tmpfs -o size=" + size + " tmpfs " + at
                                  : "truncate -s " + size + " " + image + " && mkfs.ext4 -q -F -I 128 " +
                                        image + " && mount -o loop " + image + " " + at;
  if (geteuid() != 0) {
    unavailable = "mounting " + kind + " takes root";
    return;
  }
  Ended made = RunProgram({"/bin/sh", "-c", command + " 2>&1"}, dir.path());
  if (made.status != 0) unavailable = "cannot mount " + kind + ": " + made.output;
}

// The body runs before the members are destroyed, so the mount is gone by the time `dir` is.
Mounted::~Mounted() {
  if (unavailable.empty()) RunProgram({"/bin/sh", "-c", "umount " + root.string()}, dir.path());
}

bool Mounted::Remount(bool readOnly) {
  const std::string options = readOnly ? "remount,ro " : "remount,rw ";
  return RunProgram({"/bin/sh", "-c", "mount -o " + options + root.string()}, dir.path()).status ==
         0;
}

}  // namespace zelq::testing
