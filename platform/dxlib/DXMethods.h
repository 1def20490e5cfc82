// What every script Xtra needs to dispatch its methods and to borrow a
// member's image: one table of {argument count, handler} per class, tied to
// the class's message table by a compile-time check, and an owner for the
// image a member lends for one call.
#pragma once

#include <cstddef>
#include <string_view>

#include "DXLib.h"

// --- the message table ---------------------------------------------------------

namespace dxmethods {

// The method lines of a message table are the lines that start with "*".
constexpr bool IsMethodLine(std::string_view line) { return !line.empty() && line[0] == '*'; }

// The line of method index (0-based among the method lines), or empty.
constexpr std::string_view MethodLine(std::string_view table, int index) {
  while (!table.empty()) {
    const size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    if (IsMethodLine(line) && index-- == 0) return line;
    if (end == std::string_view::npos) break;
    table.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace dxmethods

// How many methods the message table lists.
constexpr int DXMethodCount(std::string_view table) {
  int count = 0;
  while (!dxmethods::MethodLine(table, count).empty()) ++count;
  return count;
}

// How many arguments the method line lists: the comma-separated items after
// the method's name, none when nothing follows it.
constexpr int DXMethodArgCount(std::string_view table, int index) {
  std::string_view line = dxmethods::MethodLine(table, index);
  if (line.empty()) return -1;
  line.remove_prefix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const size_t name = line.find(' ');
  if (name == std::string_view::npos) return 0;
  line.remove_prefix(name);
  if (line.find_first_not_of(' ') == std::string_view::npos) return 0;
  int args = 1;
  for (char c : line) args += c == ',';
  return args;
}

// --- the table of methods ------------------------------------------------------

// One script method: the arguments its message-table line lists and its
// handler (a plain function of the class's own signature).
template <class Handler>
struct TDXMethod {
  int Args;
  Handler Run;
};

// Whether the table has one entry per method line, in order, each with the
// line's argument count: a class states it with a static_assert beside its
// tables, so that a method added to one and not the other fails to compile.
template <class Handler, size_t N>
constexpr bool DXMethodsMatch(std::string_view table, const TDXMethod<Handler> (&methods)[N]) {
  if (DXMethodCount(table) != int(N)) return false;
  for (size_t i = 0; i < N; ++i)
    if (DXMethodArgCount(table, int(i)) != methods[i].Args) return false;
  return true;
}

// The entry of a method index, or null for an index the table does not have.
template <class Handler, size_t N>
const TDXMethod<Handler>* DXFindMethod(const TDXMethod<Handler> (&methods)[N], int index) {
  return index >= 0 && size_t(index) < N ? &methods[index] : nullptr;
}

// --- a member's image ------------------------------------------------------------

// The DIB section and memory DC a member's media lends for one call
// (IDXCastMemberMedia::GetImage), freed on every path, also when the call
// raises.
struct TDXMemberImage {
  HBITMAP Bitmap = nullptr;
  HDC DC = nullptr;
  int Width = 0;
  int Height = 0;

  TDXMemberImage() = default;
  TDXMemberImage(const TDXMemberImage&) = delete;
  TDXMemberImage& operator=(const TDXMemberImage&) = delete;
  ~TDXMemberImage() { Free(); }

  // Takes the media's image; false when the member has none.
  bool Get(IDXCastMemberMedia& media) { return media.GetImage(Bitmap, DC, Width, Height); }
  // The same for a call that only reads the image (LendImage).
  bool Lend(IDXCastMemberMedia& media) { return media.LendImage(Bitmap, DC, Width, Height); }
  // Lets go of the image before the end of the call.
  void Free() { FreeDIB(Bitmap, DC); }
};
