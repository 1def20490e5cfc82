// Exceptions and the text and file-name helpers of the platform runtime.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The platform's general exception class: every error inside the Xtras is an
// Exception (or a descendant) carrying a fixed English text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

class EConvertError : public Exception { using Exception::Exception; };
class EOutOfResources : public Exception { using Exception::Exception; };
class EInvalidOperation : public Exception { using Exception::Exception; };
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EInvalidGraphicOperation : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EListError : public Exception { using Exception::Exception; };

// The platform's fixed texts.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SInvalidPixelFormat = "Invalid pixel format";
inline constexpr const char* SOutOfResources = "Out of system resources";
inline constexpr const char* SBitmapTooLarge = "Bitmap image is too large";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";

// The extension of a file name: the text from the last dot that comes after
// the last path delimiter ('\\', ':' or '/'), dot included; empty when none.
std::string ExtractFileExt(const std::string& fileName);
std::string ExtractFilePath(const std::string& fileName);  // up to and with the last delimiter
std::string ExtractFileName(const std::string& fileName);
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
std::string LowerCase(const std::string& s);  // ASCII letters only
std::string UpperCase(const std::string& s);
std::string Trim(const std::string& s);       // characters <= ' ' at both ends
bool FileExists(const std::string& fileName);  // true for regular files only
bool DeleteFile(const std::string& fileName);
bool RenameFile(const std::string& oldName, const std::string& newName);
std::string IntToStr(int64_t value);
std::string IntToHex(int64_t value, int digits);
// An optional sign and decimal digits forming a 32-bit integer, else
// EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& s);
