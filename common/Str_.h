// Text and number helpers shared by OrvixGraphicIO (file-name fields) and
// OrvixSoundRec (MCI replies, temporary names). Texts are byte strings;
// positions count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string SafeCopy(const std::string& S, int32_t From, int32_t Count);
int32_t FindNthOccurrence(const std::string& S, const std::string& Sub, int32_t N);
std::string GetField(const std::string& S, const std::string& Sep, int32_t N);
// Raises EConvertError when the trimmed text is not a 32-bit integer.
int32_t StrToIntTrimmed(const std::string& S);
std::string CharsToStr(const char* A, size_t Length);
inline std::string CharsToStr(const std::vector<char>& A) { return CharsToStr(A.data(), A.size()); }
std::string IntToHexEven(int32_t V);
std::string IntToHexPadded(int32_t V, int32_t MinLen);
