// Where the DOS drives lie on the host: Z: is the root of the file system,
// and a program inside a drive_<letter> directory finds C: and its sibling
// drives there. All of it is learnt once, from the program's own path.
#pragma once

#include <string>
#include <string_view>

namespace zelq::host::posix {

// "drive_c", in any case, is C; any other name gives 0.
char DriveLetterOf(std::string_view directory);

// The host directory that holds the drive_<letter> directories, or empty when
// the program lies in no drive tree.
const std::string& DriveTreeParent();

// The drive that holds the current directory: Z outside a drive tree.
char CurrentDrive();

// The running program file in DOS form, or empty.
std::string DosProgramPath();
void AssumeProgramPath(std::string hostPath);

}  // namespace zelq::host::posix
