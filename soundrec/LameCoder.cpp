#include "LameCoder.h"


#include "platform/vcl/Forms.h"
#include "platform/win/Kernel.h"

TBEInitStream beInitStream = nullptr;
TBEEncodeChunk beEncodeChunk = nullptr;
TBEDeinitStream beDeinitStream = nullptr;
TBECloseStream beCloseStream = nullptr;
TBEVersionProc beVersion = nullptr;

namespace {

template <typename Fn>
Fn Bind(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(library, name));
}

// Frees the file's buffers, streams and encoder stream on every way out of
// a file, also when an exception passes.
class TFileScope {
 public:
  explicit TFileScope(std::function<void()> cleanUp) : FCleanUp(std::move(cleanUp)) {}
  ~TFileScope() { FCleanUp(); }
  TFileScope(const TFileScope&) = delete;
  TFileScope& operator=(const TFileScope&) = delete;

 private:
  std::function<void()> FCleanUp;
};

}  // namespace

bool LoadLameDll(const std::string& path) {
  if (!FileExists(path)) return false;
  HMODULE library = LoadLibrary(path.c_str());
  if (!library) return false;
  const auto init = Bind<TBEInitStream>(library, "beInitStream");
  const auto encode = Bind<TBEEncodeChunk>(library, "beEncodeChunk");
  const auto deinit = Bind<TBEDeinitStream>(library, "beDeinitStream");
  const auto close = Bind<TBECloseStream>(library, "beCloseStream");
  const auto version = Bind<TBEVersionProc>(library, "beVersion");
  // Half a library would fail in the middle of an encoding: it is no library.
  if (!init || !encode || !deinit || !close || !version) {
    FreeLibrary(library);
    return false;
  }
  beInitStream = init;
  beEncodeChunk = encode;
  beDeinitStream = deinit;
  beCloseStream = close;
  beVersion = version;
  return true;
}

// ---- TLameVersion ---------------------------------------------------------------

TLameVersion::TLameVersion() {
  if (beVersion) beVersion(&FVersion);
}

void TLameVersion::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TLameVersion*>(source)) {
    FVersion.DLLMajorVersion = other->FVersion.DLLMajorVersion;
    FVersion.DLLMinorVersion = other->FVersion.DLLMinorVersion;
    FVersion.MajorVersion = other->FVersion.MajorVersion;
    FVersion.MinorVersion = other->FVersion.MinorVersion;
    return;
  }
  TPersistent::Assign(source);
}

// ---- TLameCoder -----------------------------------------------------------------

TLameCoder::TLameCoder(TComponent* AOwner)
    : TComponent(AOwner),
      FInputFiles(std::make_unique<TStringList>()),
      FOutputFiles(std::make_unique<TStringList>()),
      FLameVersion(std::make_unique<TLameVersion>()) {}

TLameCoder::~TLameCoder() {
  CleanUp();
  FInputFiles.reset();
  FOutputFiles.reset();
  FLameVersion.reset();
}

void TLameCoder::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TLameCoder*>(source)) {
    FSampleRate = other->FSampleRate;
    FBitrate = other->FBitrate;
    MaxBitrate = other->MaxBitrate;
    Quality = other->Quality;
    Private = other->Private;
    CRC = other->CRC;
    FMode = other->FMode;
    Copyright = other->Copyright;
    Original = other->Original;
    WriteVBRHeader = other->WriteVBRHeader;
    FEnableVBR = other->FEnableVBR;
    VBRQuality = other->VBRQuality;
    return;
  }
  TComponent::Assign(source);
}

void TLameCoder::SetMode(uint32_t value) {
  if (value <= MONO) FMode = value;
}

TLameMode TLameCoder::Mode() const { return FMode <= DUALCHANNEL ? TLameMode(FMode) : MONO; }

void TLameCoder::SetEnableVBR(LongBool value) {
  FEnableVBR = value;
  WriteVBRHeader = value;
}

void TLameCoder::SetInputFiles(const TStringList& files) {
  auto inputs = std::make_unique<TStringList>();
  auto outputs = std::make_unique<TStringList>();
  for (int i = 0; i < files.Count(); ++i) {
    inputs->Add(files.Strings(i));
    outputs->Add(ChangeFileExt(files.Strings(i), DefaultExt));
  }
  FInputFiles = std::move(inputs);
  FOutputFiles = std::move(outputs);
}

void TLameCoder::SetOutputFiles(const TStringList& files) {
  auto outputs = std::make_unique<TStringList>();
  for (int i = 0; i < files.Count(); ++i) outputs->Add(files.Strings(i));
  FOutputFiles = std::move(outputs);
}

uint32_t TLameCoder::PrepareCoder() {
  TBEConfig& c = FConfig;
  c.ConfigKind = BE_CONFIG_LAME;
  c.StructVersion = BE_CONFIG_VERSION;
  c.StructSize = sizeof(TBEConfig);
  c.SampleRate = FSampleRate;
  c.OutSampleRate = 0;
  c.Mode = Mode();
  c.Bitrate = FBitrate;
  c.MaxBitrate = MaxBitrate;
  c.Quality = Quality;
  c.MpegVersion = 1;
  c.PsyModel = 0;
  c.Emphasis = 0;
  c.Private = Private;
  c.CRC = CRC;
  c.Copyright = Copyright;
  c.Original = Original;
  c.WriteVBRHeader = WriteVBRHeader;
  c.EnableVBR = FEnableVBR;
  c.VBRQuality = VBRQuality;
  if (!beInitStream) throw ELameError("Lame_enc.dll not found");
  uint32_t samples = 0, bufferSize = 0, stream = 0;
  FLastError = beInitStream(&c, &samples, &bufferSize, &stream);
  if (FLastError == BE_ERR_SUCCESSFUL) {
    FStream = stream;
    FStreamOpen = true;
    FSamples = samples;
    FBufferSize = bufferSize;
    // At least one byte, so that a library asking for none still gets a
    // buffer rather than a null pointer.
    FMp3Buffer = std::make_unique<uint8_t[]>(bufferSize ? bufferSize : 1);
  }
  return FLastError;
}

uint32_t TLameCoder::FlushCoder() {
  uint32_t produced = 0;
  const uint32_t code = beDeinitStream(FStream, FMp3Buffer.get(), &produced);
  FWritten = produced;
  return code;
}

void TLameCoder::CloseCoder() {
  FMp3Buffer.reset();
  if (FStreamOpen) {
    FStreamOpen = false;
    beCloseStream(FStream);
  }
}

void TLameCoder::CleanUp() {
  FSampleBuffer.reset();
  FInput.reset();
  FOutput.reset();
  CloseCoder();
}

void TLameCoder::Encode() {
  Abort = false;
  if (OnBeginProcess) OnBeginProcess(this);
  for (int i = 0; i < FInputFiles->Count(); ++i)
    if (!EncodeFile(i)) return;
  if (OnEndProcess) OnEndProcess(this);
}

bool TLameCoder::EncodeFile(int index) {
  const uint32_t started = PrepareCoder();
  // Without a stream there is nothing to feed the samples to.
  if (started != BE_ERR_SUCCESSFUL) throw ELameError("beInitStream failed " + IntToStr(started));
  TFileScope scope([this] { CleanUp(); });
  const uint16_t num = uint16_t(index);
  if (OnBeginFile) OnBeginFile(this, num, FInputFiles->Strings(index));
  FInputName = FInputFiles->Strings(index);
  FOutputName = FOutputFiles->Strings(index);
  FInput = std::make_unique<TFileStream>(FInputName, fmOpenRead | fmShareDenyWrite);
  FOutput = std::make_unique<TFileStream>(FOutputName, fmCreate);

  // A WAV file is read in whole sample frames from its data chunk; anything
  // else is taken as raw 16-bit samples from its first byte.
  uint64_t chunk;
  if (ReadWaveHeader(*FInput, FWave)) {
    chunk = uint64_t(FSamples) * FWave.BlockAlign;
    FTotal = FWave.DataSize;
  } else {
    chunk = Mode() == MONO ? uint64_t(FSamples) : uint64_t(FSamples) * 2;
    FTotal = FInput->Size();
    FInput->SetPosition(0);
  }
  // No chunk means no progress: the loop would never end.
  if (chunk == 0 || chunk > UINT32_MAX) throw ELameError("Read Error");
  const int64_t sampleChunk = int64_t(chunk);
  FSampleBuffer = std::make_unique<uint8_t[]>(size_t(sampleChunk < FTotal ? sampleChunk : FTotal) + 1);
  FDone = 0;
  while (FDone != FTotal) {
    FChunk = FDone + sampleChunk < FTotal ? sampleChunk : FTotal - FDone;
    FRead = FInput->Read(FSampleBuffer.get(), FChunk);
    if (FRead < FChunk) throw ELameError("Read Error");
    uint32_t produced = 0;
    FLastError = beEncodeChunk(FStream, uint32_t(FChunk / 2),
                               reinterpret_cast<const int16_t*>(FSampleBuffer.get()), FMp3Buffer.get(),
                               &produced);
    if (FLastError != BE_ERR_SUCCESSFUL) throw ELameError("beEncodeChunk failed " + IntToStr(FLastError));
    // More than the buffer holds would be read from past its end.
    if (produced > FBufferSize)
      throw ELameError("beEncodeChunk failed " + IntToStr(BE_ERR_BUFFER_TOO_SMALL));
    FWritten = FOutput->Write(FMp3Buffer.get(), produced);
    if (FWritten < int64_t(produced)) throw ELameError("Write Error");
    FDone += FChunk;
    FLastPercent = uint16_t(double(FDone) / double(FTotal) * 100.0);
    if (OnProgress) OnProgress(this, FLastPercent);
    Application->ProcessMessages();
    if (Abort) return false;
  }
  FlushCoder();
  const int64_t flushed = FWritten;
  if (flushed > int64_t(FBufferSize)) throw ELameError("Write error");
  FWritten = FOutput->Write(FMp3Buffer.get(), flushed);
  if (FWritten < flushed) throw ELameError("Write error");
  CleanUp();
  if (OnEndFile) OnEndFile(this, num, FOutputName);
  return true;
}
