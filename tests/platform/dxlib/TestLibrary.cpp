#include "TestLibrary.h"

#include "platform/dxlib/DXLib.h"

namespace dxtest {

std::function<void()> LoadRoutine;
std::function<void()> UnloadRoutine;

}  // namespace dxtest

void DXLibraryLoad() {
  if (dxtest::LoadRoutine) dxtest::LoadRoutine();
}

void DXLibraryUnload() {
  if (dxtest::UnloadRoutine) dxtest::UnloadRoutine();
}
