// The kernel calls of the Xtras: libraries by name, the temporary folder,
// the environment, file copies and the program start.
#pragma once

#include <cstdint>

#include "Windows.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = void (*)();

// A library by name: "ogg.dll", "vorbis.dll", "vorbisenc.dll" and
// "vorbisfile.dll" are the system's Ogg and Vorbis shared objects; any other
// name is opened as given, then with ".dll" read as ".so". 0 when nothing
// loads.
HMODULE LoadLibrary(const char* fileName);
FARPROC GetProcAddress(HMODULE module, const char* procName);  // 0 when missing
BOOL FreeLibrary(HMODULE module);

// The temporary folder with a trailing '/': a folder of this process alone
// (mode 0700) in $TMPDIR, or /tmp, made on the first call. Writes the text
// with its NUL when it fits into bufferLength bytes and answers its length;
// answers the needed size (NUL included) and writes nothing when it does
// not; 0 when no folder can be had.
DWORD GetTempPath(DWORD bufferLength, char* buffer);
// Removes that folder when it is empty (a library going away).
void ReleaseTempPath();

// The value of an environment variable: written with its NUL when it fits
// into size bytes, answering its length; answers the needed size (NUL
// included) and writes nothing when it does not; 0 when it is not set.
DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size);

// Copies the file's bytes over newFile (replaced unless failIfExists). A
// file is never copied onto itself: that answers FALSE, both left as they
// are. The copy is written beside the target and renamed over it, so a
// failed copy leaves an existing target whole.
BOOL CopyFile(const char* existingFile, const char* newFile, BOOL failIfExists);

constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_SHOW = 5;
// Starts a program by command line through the host, which decides what
// runs; without a host nothing runs (ERROR_FILE_NOT_FOUND). Above 31:
// handed over.
constexpr UINT ERROR_FILE_NOT_FOUND = 2;
UINT WinExec(const char* cmdLine, UINT cmdShow);
