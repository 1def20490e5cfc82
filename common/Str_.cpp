#include "common/Str_.h"

#include "platform/vcl/SysUtils.h"

std::string SafeCopy(const std::string& S, int32_t From, int32_t Count) {
  if (S.empty() || Count <= 0 || int64_t(From) > int64_t(S.size())) return {};
  // A start before the text counts as 1 without giving the count back.
  const size_t start = From <= 0 ? 0 : size_t(From) - 1;
  return S.substr(start, size_t(Count));
}

int32_t FindNthOccurrence(const std::string& S, const std::string& Sub, int32_t N) {
  if (N <= 0 || Sub.empty()) return 0;
  size_t from = 0;
  for (int32_t found = 0;;) {
    const size_t p = S.find(Sub, from);
    if (p == std::string::npos) return 0;
    if (++found == N) return int32_t(p + 1);
    from = p + 1;  // overlapping occurrences count too
  }
}

std::string GetField(const std::string& S, const std::string& Sep, int32_t N) {
  int64_t start = 1;
  if (N > 1) {
    const int32_t p = FindNthOccurrence(S, Sep, N - 1);
    if (p == 0) return {};
    start = int64_t(p) + int64_t(Sep.size());
  }
  const int32_t q = FindNthOccurrence(S, Sep, N);
  const int64_t count = q == 0 ? int64_t(S.size()) - start + 1 : int64_t(q) - start;
  if (start > INT32_MAX || count <= 0) return {};
  return SafeCopy(S, int32_t(start), int32_t(count > INT32_MAX ? INT32_MAX : count));
}

int32_t StrToIntTrimmed(const std::string& S) {
  const std::string t = Trim(S);
  return t.empty() ? 0 : StrToInt(t);
}

std::string CharsToStr(const char* A, size_t Length) {
  std::string out;
  out.reserve(Length);
  for (size_t i = 0; i < Length; ++i)
    if (A[i] != 0) out.push_back(A[i]);
  return out;
}

std::string IntToHexEven(int32_t V) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // Low four bits first, then divide rounding toward zero: negative values
  // (no caller passes one) still end.
  do {
    digits.insert(digits.begin(), kDigits[V & 15]);
    V /= 16;
  } while (V != 0);
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  return digits;
}

std::string IntToHexPadded(int32_t V, int32_t MinLen) {
  std::string s = IntToHexEven(V);
  if (MinLen > 0 && s.size() < size_t(MinLen)) s.insert(s.begin(), size_t(MinLen) - s.size(), '0');
  return s;
}
