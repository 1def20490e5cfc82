// Writing a whole file so that readers never see a partial one: the data
// goes to a new file beside the target, which then replaces the target.
#pragma once

#include <cstddef>
#include <string>

// Raises EFCreateError "Cannot create file \"<name>\"" or EWriteError; on
// failure the target is left exactly as it was and no temporary file stays.
void SaveFileAtomically(const std::string& fileName, const void* data, size_t size);
