// The converter keeps the whole data chunk and the whole converted data in
// memory and converts them in one ACM call.
#include "WaveConverter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "AudioClasses.h"
#include "platform/win/MSAcm.h"

namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

TWaveConverter::TWaveConverter() {
  DWORD size = 0;
  if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) == MMSYSERR_NOERROR)
    AcmFormatSize = int32_t(size);
  std::memset(DataFormat, 0, sizeof DataFormat);
  std::memset(TargetFormat, 0, sizeof TargetFormat);
}

int TWaveConverter::RecordBytes() const {
  return std::clamp<int>(AcmFormatSize, 0, kFormatRecordSize);
}

void TWaveConverter::LoadWave(TStream& S) {
  TWaveHeader w;
  if (!ReadWaveHeader(S, w)) throw EAudioException(SNotWaveFile);
  // A short chunk leaves the rest of the record, the extra-size field
  // included, cleared.
  std::memset(DataFormat, 0, sizeof DataFormat);
  std::memcpy(DataFormat, w.Format.data(), w.Format.size());
  if (w.DataSize > MaxStreamInMemory) throw EAudioException(SCannotConvert);
  SetSize(w.DataSize);
  S.SetPosition(w.DataStart);
  if (w.DataSize > 0) S.ReadBuffer(Memory(), w.DataSize);
  SetPosition(0);
}

uint32_t TWaveConverter::Convert() {
  HACMSTREAM stream = nullptr;
  MMRESULT r = acmStreamOpen(&stream, nullptr, reinterpret_cast<const WAVEFORMATEX*>(DataFormat),
                             reinterpret_cast<const WAVEFORMATEX*>(TargetFormat), nullptr, 0, 0,
                             ACM_STREAMOPENF_NONREALTIME);
  if (r != MMSYSERR_NOERROR) return r;
  struct Closer {
    HACMSTREAM S;
    ~Closer() { acmStreamClose(S, 0); }
  } closer{stream};
  if (Size() > 0xFFFFFFFFll) return MMSYSERR_NOMEM;
  DWORD destination = 0;
  r = acmStreamSize(stream, DWORD(Size()), &destination, ACM_STREAMSIZEF_SOURCE);
  if (r != MMSYSERR_NOERROR) return r;
  // Zeros: a tail the conversion does not fill is silence.
  std::vector<uint8_t> buffer(destination, 0);
  ACMSTREAMHEADER header{};
  header.cbStruct = sizeof header;
  header.pbSrc = Memory();
  header.cbSrcLength = DWORD(Size());
  header.pbDst = buffer.data();
  header.cbDstLength = destination;
  r = acmStreamPrepareHeader(stream, &header, 0);
  if (r != MMSYSERR_NOERROR) return r;
  r = acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
  acmStreamUnprepareHeader(stream, &header, 0);
  if (r != MMSYSERR_NOERROR) return r;
  std::memcpy(DataFormat, TargetFormat, size_t(RecordBytes()));
  Clear();
  if (!buffer.empty()) WriteBuffer(buffer.data(), int64_t(buffer.size()));
  SetPosition(0);
  return MMSYSERR_NOERROR;
}

int32_t TWaveConverter::SaveWave(TStream& T) {
  const int64_t kept = Position();
  int32_t result = 0;
  try {
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 0);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    std::memcpy(header + 20, DataFormat, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, uint32_t(Size()));
    T.WriteBuffer(header, 44);
    if (Size() > 0) T.WriteBuffer(Memory(), Size());
    const int64_t end = T.Position();
    uint8_t riff[8];
    std::memcpy(riff, "RIFF", 4);
    Put32(riff + 4, uint32_t(T.Size() - 8));
    T.SetPosition(0);
    T.WriteBuffer(riff, 8);
    T.SetPosition(end);
  } catch (const Exception&) {
    result = 286;
  }
  SetPosition(kept);
  return result;
}
