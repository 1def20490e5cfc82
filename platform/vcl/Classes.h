// Streams and the persistent base class of the platform runtime.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SysUtils.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  // Copies Source into this object; a pair that neither side knows raises
  // EConvertError "Cannot assign a <src> to a <dest>".
  virtual void Assign(const TPersistent* source);
  virtual const char* ClassName() const { return "TPersistent"; }

 protected:
  // Called by Assign when this class does not know Source: gives the source a
  // chance to assign itself to Dest. Answers false when it cannot either.
  virtual bool AssignTo(TPersistent* dest) const;
};

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes and answers how many it got (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t size);
  // Room for count more bytes past the position, asked for by a writer that
  // knows how much it will write: a stream in memory takes it at once rather
  // than growing (and copying itself) as the bytes come. Others ignore it.
  virtual void Reserve(int64_t count) { (void)count; }
  // Reads exactly count bytes, else EReadError "Stream read error".
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly count bytes, else EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source at its position (count 0: all of source
  // from its beginning); answers the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// File modes, as the platform spells them.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
 public:
  // fmCreate creates the file or empties an existing one (EFCreateError
  // "Cannot create file \"<name>\"" on failure); the open modes open an
  // existing file (EFOpenError "Cannot open file \"<name>\"").
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

class TCustomMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  int64_t Size() override { return int64_t(FData.size()); }

 protected:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

class TMemoryStream : public TCustomMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  void Reserve(int64_t count) override;
  void Clear();
  // Takes data over as the stream's bytes, without a copy; the position
  // goes to the start.
  void TakeData(std::vector<uint8_t>&& data) {
    FData = std::move(data);
    FPosition = 0;
  }
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& fileName);
};

// A stream over a byte string; its DataString holds every byte, zeros too.
// The bytes are kept as the string itself, so that they can leave the
// stream as one without a copy.
class TStringStream : public TStream {
 public:
  TStringStream() = default;
  explicit TStringStream(std::string data) : FDataString(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  // Writes at the position; a position past the end fills the gap with zeros.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return int64_t(FDataString.size()); }
  void SetSize(int64_t size) override;
  void Reserve(int64_t count) override;
  const std::string& DataString() const { return FDataString; }
  // The stream's bytes, handed over: the stream is empty afterwards.
  std::string TakeDataString() {
    std::string s = std::move(FDataString);
    FDataString = std::string();
    FPosition = 0;
    return s;
  }
  // Reads count bytes from the position (fewer at the end) as a string.
  std::string ReadString(int64_t count);

 private:
  std::string FDataString;
  int64_t FPosition = 0;
};

// The largest stream a reader takes into memory at once (1 GiB).
constexpr int64_t MaxStreamInMemory = int64_t(1) << 30;

// ---- components and lists ---------------------------------------------------
// The platform's root object; here the persistent base stands for it.
using TObject = TPersistent;
using TNotifyEvent = std::function<void(TObject* Sender)>;

namespace classes_detail {
[[noreturn]] inline void ListIndexError(int index) {
  std::string text = SListIndexError;
  text.replace(text.find("%d"), 2, std::to_string(index));
  throw EListError(text);
}
}  // namespace classes_detail

// A component frees the components it owns when it is freed (the last one
// first), and leaves its owner's list when it is freed on its own.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner) FOwner->FComponents.push_back(this);
  }
  ~TComponent() override {
    while (!FComponents.empty()) delete FComponents.back();
    if (FOwner) {
      auto& list = FOwner->FComponents;
      for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == this) {
          list.erase(it);
          break;
        }
    }
  }
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  const char* ClassName() const override { return "TComponent"; }
  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int index) const {
    if (index < 0 || index >= ComponentCount()) classes_detail::ListIndexError(index);
    return FComponents[size_t(index)];
  }

 private:
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
};

// A list of untyped pointers; it owns nothing (descendants that own their
// items override Clear).
class TList {
 public:
  virtual ~TList() = default;
  int Add(void* item) {
    FItems.push_back(item);
    return int(FItems.size()) - 1;
  }
  // Raises EListError "List index out of bounds (<index>)" outside 0..Count-1.
  void* Get(int index) const {
    if (index < 0 || index >= Count()) classes_detail::ListIndexError(index);
    return FItems[size_t(index)];
  }
  void Delete(int index) {
    if (index < 0 || index >= Count()) classes_detail::ListIndexError(index);
    FItems.erase(FItems.begin() + index);
  }
  // Raises EListError "List index out of bounds (<index>)" outside 0..Count.
  void Insert(int index, void* item) {
    if (index < 0 || index > Count()) classes_detail::ListIndexError(index);
    FItems.insert(FItems.begin() + index, item);
  }
  int Count() const { return int(FItems.size()); }
  virtual void Clear() { FItems.clear(); }

 private:
  std::vector<void*> FItems;
};

// An unsorted list of byte strings (duplicates kept).
class TStringList : public TPersistent {
 public:
  const char* ClassName() const override { return "TStringList"; }
  int Add(const std::string& s) {
    FItems.push_back(s);
    return int(FItems.size()) - 1;
  }
  // Raises EListError "List index out of bounds (<index>)" outside 0..Count-1.
  const std::string& Strings(int index) const {
    if (index < 0 || index >= Count()) classes_detail::ListIndexError(index);
    return FItems[size_t(index)];
  }
  int Count() const { return int(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::string> FItems;
};

// ---- threads ------------------------------------------------------------------
// A thread of the platform runtime: Execute runs on a thread of its own once
// the object is started. A thread made suspended starts with Resume; one
// made running starts inside this constructor, before a derived part exists,
// so a derived class with state of its own is made suspended. The
// platform cannot hold a running thread from outside; a thread that must
// wait for work waits on a condition of its own. The owner makes Execute
// return before it frees the object (Terminate, then WaitFor); the destructor
// waits for a thread that is still running, so a derived part must not be
// gone while Execute can still use it.
class TThread {
 public:
  explicit TThread(bool CreateSuspended);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread made suspended; does nothing once it has started.
  void Resume();
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  // Waits until Execute has returned (at once when it never started).
  void WaitFor();
  bool Finished() const { return FFinished.load(); }
  // The text of an exception that escaped Execute; empty when none did.
  std::string FatalException() const;

 protected:
  virtual void Execute() = 0;

 private:
  void Run();

  std::unique_ptr<std::thread> FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  mutable std::mutex FLock;  // guards FFatal
  std::string FFatal;
};
