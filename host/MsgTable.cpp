#include "host/MsgTable.h"

namespace orvix::host {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string FirstWord(const std::string& line, size_t from) {
  while (from < line.size() && IsBlank(line[from])) ++from;
  size_t end = from;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(from, end - from);
}

}  // namespace

bool ParseMsgTable(const std::string& text, MsgTable& table, std::string& error) {
  table = MsgTable{};
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineNo;
    if (lineNo == 1) {
      if (line.compare(0, 5, "xtra ") != 0 || FirstWord(line, 5).empty()) {
        error = "message table does not start with \"xtra NAME\"";
        return false;
      }
      table.xtraName = FirstWord(line, 5);
      continue;
    }
    if (line.compare(0, 2, "* ") != 0) continue;
    std::string name = FirstWord(line, 2);
    if (name.empty()) {
      error = "message table line " + std::to_string(lineNo) + " names no method";
      return false;
    }
    table.methods.push_back(std::move(name));
  }
  if (lineNo == 0) {
    error = "message table is empty";
    return false;
  }
  return true;
}

}  // namespace orvix::host
