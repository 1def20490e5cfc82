// The message table a script Xtra registers under "msgTable".
#pragma once

#include <string>
#include <vector>

namespace orvix::host {

struct MsgTable {
  std::string xtraName;
  // Method names by index: the index is the position among the "* " lines.
  std::vector<std::string> methods;
};

// First line "xtra NAME", then any lines; each "* " line is a method whose
// name is the first word after the "* ". Other lines (comments, global
// handlers) take no index. Answers false, with the reason, when the first
// line is not an xtra line or a method line has no name.
bool ParseMsgTable(const std::string& text, MsgTable& table, std::string& error);

}  // namespace orvix::host
