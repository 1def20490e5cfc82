// The reader finds the chunks of the file through the recorder's one chunk
// walk (WaveHeader.h), whatever else stands between them, and reads no
// further than the data chunk. A file that is not a RIFF WAVE file, a cut
// one, or compressed data that cannot be converted raises instead of
// reading as an empty or shorter recording.
#include "AudioWave.h"

#include <algorithm>
#include <cstring>

#include "platform/win/MSAcm.h"

TWaveIn::~TWaveIn() {
  // A reader freed while open lets go of what it opened.
  if (FOpenCount > 0) {
    FOpenCount = 1;
    CloseFile();
  }
}

void TWaveIn::TakeFormat(const TWaveHeader& header) {
  FDataSize.store(header.DataSize);
  FSampleRate = int32_t(header.SamplesPerSec);
  FBitsPerSample = header.BitsPerSample;
  FChannels = header.Channels;
}

void TWaveIn::OpenFile() {
  if (FOpenCount > 0) {
    ++FOpenCount;
    return;
  }
  std::unique_ptr<TStream> file;
  TStream* source = FStream;
  if (!FStreamAssigned) {
    file = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    source = file.get();
  }
  TWaveHeader header;
  if (!ReadWaveHeader(*source, header)) throw EAudioException(SNotWaveFile);
  if (header.FormatTag == WAVE_FORMAT_PCM) {
    TakeFormat(header);
    FFormatTag = header.FormatTag;
    FFile = std::move(file);
    if (FFile) FStream = FFile.get();
    FOpenCount = 1;
    return;
  }
  auto converter = std::make_unique<TWaveConverter>();
  converter->LoadWave(*source);
  WAVEFORMATEX* target = reinterpret_cast<WAVEFORMATEX*>(converter->TargetFormat);
  target->wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, reinterpret_cast<const WAVEFORMATEX*>(converter->DataFormat), target,
                       kFormatRecordSize, ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
      converter->Convert() != 0)
    throw EAudioException(SCannotConvert);
  auto image = std::make_unique<TMemoryStream>();
  if (converter->SaveWave(*image) != 0) throw EAudioException(SCannotConvert);
  converter.reset();
  TWaveHeader converted;
  if (!ReadWaveHeader(*image, converted)) throw EAudioException(SCannotConvert);
  FFormatTag = converted.FormatTag;
  TakeFormat(converted);
  // The file is not needed once its data is converted.
  FSavedStream = FStream;
  FSavedStreamAssigned = FStreamAssigned;
  FConvertedStream = std::move(image);
  FStream = FConvertedStream.get();
  FStreamAssigned = true;
  FOpenCount = 1;
}

void TWaveIn::CloseFile() {
  if (FOpenCount == 1) {
    if (FConvertedStream) {
      FStream = FSavedStreamAssigned ? FSavedStream : nullptr;
      FStreamAssigned = FSavedStreamAssigned;
      FSavedStream = nullptr;
      FConvertedStream.reset();
    } else if (FFile) {
      FStream = nullptr;
      FFile.reset();
    }
  }
  if (FOpenCount > 0) --FOpenCount;
}

int64_t TWaveIn::GetData(void* Buffer, int64_t Wanted) {
  if (!FBusy.load() || !FStream) throw EAudioException("The Stream is not opened");
  if (Wanted <= 0) return 0;
  if (FBufStart > FBufEnd) {
    // The window is emptied before the end is checked: a call after the end
    // must not hand out the last block again.
    FBufStart = 1;
    FBufEnd = 0;
    const int64_t position = FDataPosition.load(), size = FDataSize.load();
    if (position >= size) return 0;
    const int64_t want = std::min(kBlockSize, size - position);
    const int64_t got = FStream->Read(FBuffer, want);
    // The data chunk lay wholly in the file when it was opened: a file that
    // holds fewer now has been cut while it was read.
    if (got <= 0) throw EReadError(SReadError);
    FBufEnd = got;
  }
  const int64_t count = std::min(FBufEnd - FBufStart + 1, Wanted);
  std::memcpy(Buffer, FBuffer + (FBufStart - 1), size_t(count));
  FBufStart += count;
  FDataPosition.fetch_add(count);
  return count;
}
