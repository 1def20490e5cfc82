#include "WaveHeader.h"

#include <cstring>


namespace {

[[noreturn]] void Damaged(const char* text) { throw EReadError(text); }

}  // namespace

bool ReadWaveHeader(TStream& stream, TWaveHeader& header) {
  const int64_t start = stream.Position();
  const int64_t size = stream.Size();
  TWaveHeader h;
  const TRiffWaveResult result = ReadRiffWave(
      uint64_t(size < 0 ? 0 : size),
      [&stream](uint64_t pos, uint8_t* dest, size_t count) {
        stream.SetPosition(int64_t(pos));
        stream.ReadBuffer(dest, int64_t(count));
      },
      kFormatRecordSize, h);
  switch (result) {
    case TRiffWaveResult::Ok: break;
    case TRiffWaveResult::NotRiffWave: stream.SetPosition(start); return false;
    case TRiffWaveResult::NoFormat: Damaged(SNoWaveFormat);
    case TRiffWaveResult::NoData: Damaged(SNoWaveData);
    case TRiffWaveResult::Truncated: Damaged(SReadError);
  }
  // The converter takes an extensible format as its sub-format's own record.
  UseSubFormatRecord(h);
  header = std::move(h);
  stream.SetPosition(header.DataStart);
  return true;
}
