// Global memory blocks over the C heap. Handles are looked up in a table so
// that a stale or foreign handle is answered with 0 instead of touching
// memory that is not a block.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win/Windows.h"

namespace {

struct Block {
  void* Data;
  SIZE_T Size;
  UINT Flags;
  int Locks;
};

struct Table {
  std::mutex Lock;
  std::unordered_map<HGLOBAL, Block> ByHandle;
  std::unordered_map<const void*, HGLOBAL> ByAddress;
};

Table& Blocks() {
  static Table* table = new Table;  // lives to the end: blocks may be freed late
  return *table;
}

// Moveable handles must differ from every address; a one-byte allocation
// per handle gives unique values that no data pointer can equal.
HGLOBAL NewMoveableHandle() { return std::malloc(1); }

}  // namespace

// No machine we run on has this much; larger requests are answered as
// failed allocations rather than handed to the C heap.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 40;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxBlock) return nullptr;
  // A zero-sized block still gets its own address so it can be told apart.
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                       : std::malloc(bytes ? bytes : 1);
  if (!data) return nullptr;
  HGLOBAL handle = data;
  if (flags & GMEM_MOVEABLE) {
    handle = NewMoveableHandle();
    if (!handle) {
      std::free(data);
      return nullptr;
    }
  }
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  t.ByHandle[handle] = Block{data, bytes, flags, 0};
  t.ByAddress[data] = handle;
  return handle;
}

LPVOID GlobalLock(HGLOBAL mem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.ByHandle.find(mem);
  if (it == t.ByHandle.end()) return nullptr;
  if (it->second.Flags & GMEM_MOVEABLE) ++it->second.Locks;
  return it->second.Data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.ByHandle.find(mem);
  if (it == t.ByHandle.end()) return FALSE;
  if (it->second.Locks > 0) --it->second.Locks;
  return it->second.Locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  Table& t = Blocks();
  Block block;
  {
    std::lock_guard<std::mutex> guard(t.Lock);
    auto it = t.ByHandle.find(mem);
    if (it == t.ByHandle.end()) return mem;
    block = it->second;
    t.ByHandle.erase(it);
    t.ByAddress.erase(block.Data);
  }
  std::free(block.Data);
  if (block.Flags & GMEM_MOVEABLE) std::free(mem);
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.ByHandle.find(mem);
  return it == t.ByHandle.end() ? 0 : it->second.Size;
}

HGLOBAL GlobalHandle(const void* mem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.ByAddress.find(mem);
  return it == t.ByAddress.end() ? nullptr : it->second;
}

void CommitMemory(void* block, SIZE_T bytes) {
#ifdef MADV_POPULATE_WRITE
  // Below a megabyte the faults cost too little to matter.
  constexpr uintptr_t kPage = 4096;
  if (!block || bytes < (SIZE_T(1) << 20)) return;
  const uintptr_t first = (uintptr_t(block) + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (uintptr_t(block) + bytes) & ~(kPage - 1);
  // A refusal (an older system) only leaves the faults to come.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}
