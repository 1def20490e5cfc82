// Text and file-name helpers of the platform runtime over POSIX.
#include "platform/vcl/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool IsDelimiter(char c) { return c == '\\' || c == ':' || c == '/'; }

// Index of the last path delimiter, or npos.
size_t LastDelimiter(const std::string& s) {
  for (size_t i = s.size(); i > 0; --i)
    if (IsDelimiter(s[i - 1])) return i - 1;
  return std::string::npos;
}

// Index of the dot that starts the extension, or npos.
size_t ExtensionStart(const std::string& s) {
  for (size_t i = s.size(); i > 0; --i) {
    const char c = s[i - 1];
    if (c == '.') return i - 1;
    if (IsDelimiter(c)) break;
  }
  return std::string::npos;
}

}  // namespace

std::string ExtractFileExt(const std::string& fileName) {
  const size_t dot = ExtensionStart(fileName);
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ExtractFilePath(const std::string& fileName) {
  const size_t d = LastDelimiter(fileName);
  return d == std::string::npos ? std::string() : fileName.substr(0, d + 1);
}

std::string ExtractFileName(const std::string& fileName) {
  const size_t d = LastDelimiter(fileName);
  return d == std::string::npos ? fileName : fileName.substr(d + 1);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  const size_t dot = ExtensionStart(fileName);
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ext;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

std::string Trim(const std::string& s) {
  size_t a = 0, e = s.size();
  while (a < e && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (e > a && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(a, e - a);
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return !fileName.empty() && fileName.find('\0') == std::string::npos &&
         ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& fileName) {
  return !fileName.empty() && fileName.find('\0') == std::string::npos &&
         ::unlink(fileName.c_str()) == 0;
}

// The platform refuses to rename onto an existing file; POSIX rename would
// replace it.
bool RenameFile(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || newName.empty()) return false;
  if (oldName.find('\0') != std::string::npos || newName.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (::lstat(newName.c_str(), &st) == 0) return false;
  return std::rename(oldName.c_str(), newName.c_str()) == 0;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Negative values show their 64-bit two's complement, as the platform's.
std::string IntToHex(int64_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  uint64_t v = uint64_t(value);
  std::string r;
  do {
    r.insert(r.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v != 0);
  if (digits > 256) digits = 256;  // any real width; never an absurd allocation
  if (int(r.size()) < digits) r.insert(0, size_t(digits) - r.size(), '0');
  return r;
}

int32_t StrToInt(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool digits = false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    v = v * 10 + (c - '0');
    digits = true;
    if (v > int64_t(INT32_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (!digits || i != s.size() || v < INT32_MIN || v > INT32_MAX)
    throw EConvertError("'" + s + "' is not a valid integer value");
  return int32_t(v);
}
