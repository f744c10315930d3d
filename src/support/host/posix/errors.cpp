/*
 * Maps errno values to DOS codes by a switch; a flush is settled before it, and for space and I/O
 * errors the transfer decides too.
 */
#include "support/host/posix/errors.hpp"
#include "support/host/posix/door.hpp"

#include <cerrno>

namespace zelq::host::posix {

int DosCode(int error, Transfer transfer) {
  if (transfer == Transfer::Flush) return 160;
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: case ETXTBSY: return 5;
    // A full disk is 101 while writing, but 162 when, say, creating a file meets it.
    case ENOSPC: case EDQUOT: case EFBIG:
      return transfer == Transfer::Write ? 101 : 162;
    case EROFS: return 150;
    case ENXIO: case ENODEV: return 152;
    case EIO:
      return transfer == Transfer::Write ? 160
             : transfer == Transfer::Read ? 161 : 162;
    default: return 162;
  }
}

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace zelq::host::posix
