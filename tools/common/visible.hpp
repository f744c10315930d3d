// Bytes as the tools show them on an operator's terminal.
#pragma once

#include <string>
#include <string_view>

namespace zelq::tools {

// Printable ASCII as it is; every other byte, and '<' itself, as <XX> in
// hexadecimal ("H<1B>[2J"), so that no name or text that the tools read can
// drive the terminal, and every byte can be read back.
std::string Visible(std::string_view bytes);

}  // namespace zelq::tools
