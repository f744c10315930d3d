// A file system that makes no unnamed files, as FAT or a network share: from
// here on, in this process and what it runs, every open that asks for one
// fails with EOPNOTSUPP. Irreversible; for a child process.
#pragma once

namespace zelq::testing {

// False when the system refused the filter.
bool RefuseUnnamedFiles();

}  // namespace zelq::testing
