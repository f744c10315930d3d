/*
 * Keeps the first argument and the starting directory for later readers; a null argument or an
 * unreadable current directory becomes an empty string.
 */
#include "support/host/invocation.hpp"

#include <filesystem>
#include <system_error>

#include "support/host/process.hpp"

namespace zelq::host {
namespace {

Invocation invocation;

}  // namespace

void NoteInvocation(const char* argument) {
  std::error_code error;
  invocation = {argument != nullptr ? argument : "", std::filesystem::current_path(error).string()};
}

const Invocation& TheInvocation() { return invocation; }

}  // namespace zelq::host
