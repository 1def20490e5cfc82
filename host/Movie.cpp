#include "host/Movie.h"

#include "platform/win/AtomicFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace orvix::host {
namespace {

template <typename T>
auto FindNumber(std::vector<std::unique_ptr<T>>& items, int number) {
  return std::lower_bound(items.begin(), items.end(), number,
                          [](const std::unique_ptr<T>& item, int n) { return item->Number() < n; });
}

bool ParseNumber(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && value > 0;
}

// Splits a text file into lines (LF or CRLF), dropping empty ones, each with
// its line number.
std::vector<std::pair<int, std::string>> Lines(const std::vector<uint8_t>& data) {
  std::vector<std::pair<int, std::string>> lines;
  std::string text(data.begin(), data.end());
  size_t pos = 0;
  int n = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.emplace_back(n, std::move(line));
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line, size_t count) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (fields.size() + 1 < count) {
    size_t tab = line.find('\t', pos);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(pos, tab - pos));
    pos = tab + 1;
  }
  fields.push_back(line.substr(pos));  // the name may hold anything but a line break
  return fields;
}

bool MakeDirs(const std::string& dir, std::string& error) {
  if (!IsUsableFileName(dir)) {
    error = "a folder name must not be empty or hold a NUL byte";
    return false;
  }
  std::string path;
  size_t pos = 0;
  while (pos <= dir.size()) {
    size_t slash = dir.find('/', pos);
    if (slash == std::string::npos) slash = dir.size();
    path = dir.substr(0, slash);
    pos = slash + 1;
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = dir + ": not a folder";
    return false;
  }
  return true;
}

bool FileThere(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool SafeName(const std::string& name) {
  return name.find_first_of("\t\r\n") == std::string::npos;
}

}  // namespace

// ---- members ---------------------------------------------------------------

bool CastMember::GetMedia(const std::string& mediaType, const std::string& form,
                          std::vector<uint8_t>& data) {
  if (!IsBitmap() || mediaType != "Image" || form != "winDIB" || FData.empty()) return false;
  data = FData;
  return true;
}

bool CastMember::SetMedia(const std::string& mediaType, const std::string& form,
                          const std::vector<uint8_t>& data, uint32_t options) {
  if (!IsBitmap() || mediaType != "Image" || form != "winDIB") return false;
  std::string error;
  if (!SetImage(data, error)) return false;
  FLastOptions = options;
  ++FMediaSets;
  return true;
}

std::span<const uint8_t> CastMember::LendMedia(const std::string& mediaType, const std::string& form) {
  if (!IsBitmap() || mediaType != "Image" || form != "winDIB") return {};
  return FData;
}

bool CastMember::TakeMedia(const std::string& mediaType, const std::string& form,
                           std::vector<uint8_t>&& data, uint32_t options) {
  if (!IsBitmap() || mediaType != "Image" || form != "winDIB") return false;
  std::string error;
  if (!SetImage(std::move(data), error)) return false;
  FLastOptions = options;
  ++FMediaSets;
  return true;
}

bool CastMember::SetImage(std::vector<uint8_t> dib, std::string& error) {
  DibInfo info;
  if (!ParseDib(dib, info, error)) return false;
  FData = std::move(dib);
  FImage = info;
  return true;
}

// ---- casts -----------------------------------------------------------------

CastMember* Cast::Member(int number) {
  auto it = FindNumber(FMembers, number);
  return it != FMembers.end() && (*it)->Number() == number ? it->get() : nullptr;
}

CastMember* Cast::MemberByName(const std::string& name) {
  for (auto& m : FMembers)
    if (m->Name() == name) return m.get();
  return nullptr;
}

CastMember* Cast::AddMember(const std::string& type, const std::string& name) {
  const int next = FMembers.empty() ? 1 : FMembers.back()->Number() + 1;
  return AddMemberAt(next, type, name);
}

CastMember* Cast::AddMemberAt(int number, const std::string& type, const std::string& name) {
  if (number <= 0) return nullptr;
  auto it = FindNumber(FMembers, number);
  if (it != FMembers.end() && (*it)->Number() == number) return nullptr;
  return FMembers.insert(it, std::make_unique<CastMember>(FNumber, number, type, name))->get();
}

// ---- the movie -------------------------------------------------------------

std::unique_ptr<Movie> Movie::NewDefault() {
  auto movie = std::make_unique<Movie>();
  movie->AddCast("Internal");
  return movie;
}

moa::ICastMember* Movie::GetCastMember(int castNumber, int memberNumber) {
  orvix::host::Cast* cast = Cast(castNumber);
  return cast ? cast->Member(memberNumber) : nullptr;
}

moa::ICastMember* Movie::GetCastMemberByName(const std::string& name) {
  for (auto& c : FCasts)
    if (CastMember* m = c->MemberByName(name)) return m;
  return nullptr;
}

Cast* Movie::Cast(int number) {
  auto it = FindNumber(FCasts, number);
  return it != FCasts.end() && (*it)->Number() == number ? it->get() : nullptr;
}

Cast* Movie::CastByName(const std::string& name) {
  for (auto& c : FCasts)
    if (c->Name() == name) return c.get();
  return nullptr;
}

Cast* Movie::AddCast(const std::string& name) {
  const int next = FCasts.empty() ? 1 : FCasts.back()->Number() + 1;
  return AddCastAt(next, name);
}

Cast* Movie::AddCastAt(int number, const std::string& name) {
  if (number <= 0) return nullptr;
  auto it = FindNumber(FCasts, number);
  if (it != FCasts.end() && (*it)->Number() == number) return nullptr;
  return FCasts.insert(it, std::make_unique<orvix::host::Cast>(number, name))->get();
}

std::unique_ptr<Movie> Movie::Open(const std::string& dir, std::string& error) {
  auto movie = std::make_unique<Movie>();
  std::vector<uint8_t> text;
  const std::string movieFile = dir + "/movie.txt";
  if (!ReadFileBytes(movieFile, text, error)) return nullptr;
  for (auto& [lineNo, line] : Lines(text)) {
    auto f = Fields(line, 2);
    int number;
    const std::string where = movieFile + " line " + std::to_string(lineNo);
    if (f.size() != 2 || !ParseNumber(f[0], number)) {
      error = where + ": expected \"number<TAB>name\"";
      return nullptr;
    }
    if (!movie->AddCastAt(number, f[1])) {
      error = where + ": cast " + f[0] + " listed twice";
      return nullptr;
    }
  }
  for (auto& cast : movie->FCasts) {
    const std::string castDir = dir + "/" + std::to_string(cast->Number());
    const std::string listFile = castDir + "/members.txt";
    if (!ReadFileBytes(listFile, text, error)) return nullptr;
    for (auto& [lineNo, line] : Lines(text)) {
      auto f = Fields(line, 3);
      int number;
      const std::string where = listFile + " line " + std::to_string(lineNo);
      if (f.size() != 3 || !ParseNumber(f[0], number) || f[1].empty()) {
        error = where + ": expected \"number<TAB>type<TAB>name\"";
        return nullptr;
      }
      CastMember* m = cast->AddMemberAt(number, f[1], f[2]);
      if (!m) {
        error = where + ": member " + f[0] + " listed twice";
        return nullptr;
      }
      // A member without a data file has no media yet; a file that is there
      // must be whole.
      const std::string dataFile = castDir + "/" + f[0] + (m->IsBitmap() ? ".bmp" : ".dat");
      if (!FileThere(dataFile)) continue;
      std::vector<uint8_t> data;
      if (!ReadFileBytes(dataFile, data, error)) return nullptr;
      if (m->IsBitmap()) {
        std::vector<uint8_t> dib;
        std::string why;
        if (!BmpToDib(std::move(data), dib, why) || !m->SetImage(std::move(dib), why)) {
          error = dataFile + ": " + why;
          return nullptr;
        }
      } else {
        m->SetData(std::move(data));
      }
    }
  }
  return movie;
}

bool Movie::Save(const std::string& dir, std::string& error) const {
  if (!MakeDirs(dir, error)) return false;
  std::string list;
  for (auto& cast : FCasts) {
    if (!SafeName(cast->Name())) {
      error = "cast " + std::to_string(cast->Number()) + ": a name with a tab or line break cannot be saved";
      return false;
    }
    list += std::to_string(cast->Number()) + "\t" + cast->Name() + "\n";
  }
  for (auto& cast : FCasts) {
    const std::string castDir = dir + "/" + std::to_string(cast->Number());
    if (!MakeDirs(castDir, error)) return false;
    std::string members;
    for (auto& m : cast->Members()) {
      const std::string num = std::to_string(m->Number());
      if (!SafeName(m->Name()) || m->Type().empty() || !SafeName(m->Type()) ||
          m->Type().find('\t') != std::string::npos) {
        error = "member " + num + " of cast " + std::to_string(cast->Number()) +
                ": a name or type with a tab or line break cannot be saved";
        return false;
      }
      members += num + "\t" + m->Type() + "\t" + m->Name() + "\n";
      if (m->Data().empty()) continue;
      if (m->IsBitmap()) {
        if (!WriteBmpFile(castDir + "/" + num + ".bmp", m->Data(), m->Image(), error))
          return false;
      } else if (!WriteFileBytes(castDir + "/" + num + ".dat", m->Data(), error)) {
        return false;
      }
    }
    if (!WriteFileBytes(castDir + "/members.txt",
                        {reinterpret_cast<const uint8_t*>(members.data()), members.size()}, error))
      return false;
  }
  return WriteFileBytes(dir + "/movie.txt",
                        {reinterpret_cast<const uint8_t*>(list.data()), list.size()}, error);
}

}  // namespace orvix::host
