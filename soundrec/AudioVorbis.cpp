// The libraries are not linked: their functions are looked up by name when
// the library loads, and the writer calls them through that table. The
// writer checks the input's format and opens it before it makes any file,
// and sets the encoder up only for formats the encoder takes, so that a
// source it cannot encode never reaches the library.
#include "AudioVorbis.h"

#include <vorbis/vorbisenc.h>

#include <cstring>

#include "platform/vcl/SafeFile.h"

namespace {

struct TOggApi {
  decltype(&::ogg_stream_init) stream_init = nullptr;
  decltype(&::ogg_stream_packetin) stream_packetin = nullptr;
  decltype(&::ogg_stream_flush) stream_flush = nullptr;
  decltype(&::ogg_stream_pageout) stream_pageout = nullptr;
  decltype(&::ogg_page_eos) page_eos = nullptr;
  decltype(&::ogg_stream_clear) stream_clear = nullptr;
};

struct TVorbisApi {
  decltype(&::vorbis_info_init) info_init = nullptr;
  decltype(&::vorbis_comment_init) comment_init = nullptr;
  decltype(&::vorbis_comment_add_tag) comment_add_tag = nullptr;
  decltype(&::vorbis_analysis_init) analysis_init = nullptr;
  decltype(&::vorbis_block_init) block_init = nullptr;
  decltype(&::vorbis_analysis_headerout) analysis_headerout = nullptr;
  decltype(&::vorbis_analysis_buffer) analysis_buffer = nullptr;
  decltype(&::vorbis_analysis_wrote) analysis_wrote = nullptr;
  decltype(&::vorbis_analysis_blockout) analysis_blockout = nullptr;
  decltype(&::vorbis_analysis) analysis = nullptr;
  decltype(&::vorbis_bitrate_addblock) bitrate_addblock = nullptr;
  decltype(&::vorbis_bitrate_flushpacket) bitrate_flushpacket = nullptr;
  decltype(&::vorbis_block_clear) block_clear = nullptr;
  decltype(&::vorbis_dsp_clear) dsp_clear = nullptr;
  decltype(&::vorbis_comment_clear) comment_clear = nullptr;
  decltype(&::vorbis_info_clear) info_clear = nullptr;
  decltype(&::vorbis_encode_init_vbr) encode_init_vbr = nullptr;
};

TVorbisLibraries gLibs;
TOggApi gOgg;
TVorbisApi gVorbis;

// 1 when the entry point is there, else 0: the bindings of a library are
// joined with &, not &&, so that every entry is bound even after one is
// missing and each pointer says what the library offers.
template <typename F>
int Bind(HMODULE module, const char* name, F& fn) {
  fn = reinterpret_cast<F>(GetProcAddress(module, name));
  return fn != nullptr ? 1 : 0;
}

void Load(const char* name, HMODULE& module, bool& loaded) {
  module = LoadLibrary(name);
  loaded = module != nullptr;
}

void Free(HMODULE& module, bool& loaded) {
  if (module) FreeLibrary(module);
  module = nullptr;
  loaded = false;
}

void BindOgg() {
  if (!gLibs.OggLoaded) return;
  HMODULE m = gLibs.Ogg;
  gLibs.OggLoaded = Bind(m, "ogg_stream_init", gOgg.stream_init) &
                    Bind(m, "ogg_stream_packetin", gOgg.stream_packetin) &
                    Bind(m, "ogg_stream_flush", gOgg.stream_flush) &
                    Bind(m, "ogg_stream_pageout", gOgg.stream_pageout) &
                    Bind(m, "ogg_page_eos", gOgg.page_eos) &
                    Bind(m, "ogg_stream_clear", gOgg.stream_clear);
}

void BindVorbis() {
  if (gLibs.VorbisLoaded) {
    HMODULE m = gLibs.Vorbis;
    gLibs.VorbisLoaded = Bind(m, "vorbis_info_init", gVorbis.info_init) &
                         Bind(m, "vorbis_comment_init", gVorbis.comment_init) &
                         Bind(m, "vorbis_comment_add_tag", gVorbis.comment_add_tag) &
                         Bind(m, "vorbis_analysis_init", gVorbis.analysis_init) &
                         Bind(m, "vorbis_block_init", gVorbis.block_init) &
                         Bind(m, "vorbis_analysis_headerout", gVorbis.analysis_headerout) &
                         Bind(m, "vorbis_analysis_buffer", gVorbis.analysis_buffer) &
                         Bind(m, "vorbis_analysis_wrote", gVorbis.analysis_wrote) &
                         Bind(m, "vorbis_analysis_blockout", gVorbis.analysis_blockout) &
                         Bind(m, "vorbis_analysis", gVorbis.analysis) &
                         Bind(m, "vorbis_bitrate_addblock", gVorbis.bitrate_addblock) &
                         Bind(m, "vorbis_bitrate_flushpacket", gVorbis.bitrate_flushpacket) &
                         Bind(m, "vorbis_block_clear", gVorbis.block_clear) &
                         Bind(m, "vorbis_dsp_clear", gVorbis.dsp_clear) &
                         Bind(m, "vorbis_comment_clear", gVorbis.comment_clear) &
                         Bind(m, "vorbis_info_clear", gVorbis.info_clear);
  }
  if (gLibs.VorbisEncLoaded)
    gLibs.VorbisEncLoaded = Bind(gLibs.VorbisEnc, "vorbis_encode_init_vbr", gVorbis.encode_init_vbr);
}

// What Prepare has set up, in its order.
enum Stage { stNone, stInfo, stComment, stDsp, stBlock, stStream };

}  // namespace

const TVorbisLibraries& VorbisLibraries() { return gLibs; }

void AudioVorbisInitialize() {
  Load("ogg.dll", gLibs.Ogg, gLibs.OggLoaded);
  Load("vorbis.dll", gLibs.Vorbis, gLibs.VorbisLoaded);
  Load("vorbisenc.dll", gLibs.VorbisEnc, gLibs.VorbisEncLoaded);
  Load("vorbisfile.dll", gLibs.VorbisFile, gLibs.VorbisFileLoaded);
  BindOgg();
  BindVorbis();
}

void AudioVorbisFinalize() {
  Free(gLibs.VorbisFile, gLibs.VorbisFileLoaded);
  Free(gLibs.VorbisEnc, gLibs.VorbisEncLoaded);
  Free(gLibs.Vorbis, gLibs.VorbisLoaded);
  Free(gLibs.Ogg, gLibs.OggLoaded);
  gOgg = TOggApi{};
  gVorbis = TVorbisApi{};
}

// ---- the writer -----------------------------------------------------------------

TVorbisOut::TVorbisOut(TComponent* AOwner) : TAudioStreamedOutput(AOwner) {
  Compression = 0.2f;
  if (!gLibs.OggLoaded) throw EAudioException("ogg.dll library could not be loaded.");
  if (!gLibs.VorbisLoaded) throw EAudioException("vorbis.dll library could not be loaded.");
  if (!gLibs.VorbisFileLoaded) throw EAudioException("vorbisfile.dll library could not be loaded.");
  if (!gLibs.VorbisEncLoaded) throw EAudioException("vorbisenc.dll library could not be loaded.");
}

TVorbisOut::~TVorbisOut() {
  StopWorker();
  FComments.Clear();
}

void TVorbisOut::SetComments(const TStringList& comments) {
  FComments.Clear();
  for (int i = 0; i < comments.Count(); ++i) FComments.Add(comments.Strings(i));
}

void TVorbisOut::WritePage(const ogg_page& page) {
  FFile->WriteBuffer(page.header, page.header_len);
  FFile->WriteBuffer(page.body, page.body_len);
}

void TVorbisOut::ClearEncoder() {
  if (FStage >= stStream) gOgg.stream_clear(&FStreamState);
  if (FStage >= stBlock) gVorbis.block_clear(&FBlock);
  if (FStage >= stDsp) gVorbis.dsp_clear(&FDsp);
  if (FStage >= stComment) gVorbis.comment_clear(&FComment);
  if (FStage >= stInfo) gVorbis.info_clear(&FInfo);
  FStage = stNone;
}

void TVorbisOut::Prepare() {
  if (FileName.empty()) throw EAudioException("File name is not assigned.");
  TAudioInput* input = Input();
  input->Init();
  try {
    FChannels = input->Channels();
    const int32_t rate = input->SampleRate();
    FBitsPerSample = input->BitsPerSample();
    if (FChannels < 1 || FChannels > 2 || rate < 1 || (FBitsPerSample != 8 && FBitsPerSample != 16))
      throw EAudioException(SVorbisFormat);
    FEndOfStream = false;
    gVorbis.info_init(&FInfo);
    FStage = stInfo;
    if (gVorbis.encode_init_vbr(&FInfo, FChannels, rate, Compression) != 0)
      throw EAudioException(SVorbisSetup);
    gVorbis.comment_init(&FComment);
    FStage = stComment;
    for (int i = 0; i < FComments.Count(); ++i) {
      const std::string& line = FComments.Strings(i);
      const size_t eq = line.find('=');
      const std::string name = line.substr(0, eq);
      // The value the list gives for a name is that of its first line.
      std::string value;
      for (int j = 0; j < FComments.Count(); ++j) {
        const std::string& other = FComments.Strings(j);
        const size_t e = other.find('=');
        if (e != std::string::npos && LowerCase(other.substr(0, e)) == LowerCase(name)) {
          value = other.substr(e + 1);
          break;
        }
      }
      gVorbis.comment_add_tag(&FComment, name.c_str(), value.c_str());
    }
    gVorbis.analysis_init(&FDsp, &FInfo);
    FStage = stDsp;
    gVorbis.block_init(&FDsp, &FBlock);
    FStage = stBlock;
    gOgg.stream_init(&FStreamState, Serial);
    FStage = stStream;
    gVorbis.analysis_headerout(&FDsp, &FComment, &FHeader, &FHeaderComment, &FHeaderCode);
    gOgg.stream_packetin(&FStreamState, &FHeader);
    gOgg.stream_packetin(&FStreamState, &FHeaderComment);
    gOgg.stream_packetin(&FStreamState, &FHeaderCode);
    // The target is made only once the source is known to be encodable.
    FFile = std::make_unique<TSafeFileStream>(FileName);
    while (gOgg.stream_flush(&FStreamState, &FPage) != 0) WritePage(FPage);
  } catch (...) {
    FFile.reset();
    ClearEncoder();
    input->Flush();
    throw;
  }
}

bool TVorbisOut::DoOutput(bool Abort) {
  if (!FCanOutput.load()) return true;
  const int32_t progress = GetProgress();
  if (progress != FLastProgress.load()) {
    FLastProgress.store(progress);
    if (OnProgress) OnProgress(this);
  }
  if (Abort || FEndOfStream) return false;
  const int64_t length = Input()->GetData(FBuffer, kBufferSize);
  if (length > 0) {
    const int bytes = FBitsPerSample / 8;
    const int frames = int(length / (bytes * FChannels));
    // Bytes that make no whole frame (only at the very end) are dropped.
    if (frames > 0) {
      float** buffer = gVorbis.analysis_buffer(&FDsp, frames);
      if (FBitsPerSample == 16) {
        const uint8_t* p = FBuffer;
        for (int i = 0; i < frames; ++i)
          for (int c = 0; c < FChannels; ++c, p += 2)
            buffer[c][i] = float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
      } else {
        // 8-bit samples are unsigned: 128 is silence.
        const uint8_t* p = FBuffer;
        for (int i = 0; i < frames; ++i)
          for (int c = 0; c < FChannels; ++c, ++p) buffer[c][i] = float(int(*p) - 128) / 128.0f;
      }
      gVorbis.analysis_wrote(&FDsp, frames);
    }
  } else {
    gVorbis.analysis_wrote(&FDsp, 0);  // the end of the stream
  }
  while (gVorbis.analysis_blockout(&FDsp, &FBlock) == 1) {
    gVorbis.analysis(&FBlock, nullptr);
    gVorbis.bitrate_addblock(&FBlock);
    while (gVorbis.bitrate_flushpacket(&FDsp, &FPacket) == 1) {
      gOgg.stream_packetin(&FStreamState, &FPacket);
      while (!FEndOfStream) {
        if (gOgg.stream_pageout(&FStreamState, &FPage) == 0) break;
        WritePage(FPage);
        if (gOgg.page_eos(&FPage) != 0) FEndOfStream = true;
      }
    }
  }
  return true;
}

void TVorbisOut::Done() {
  std::unique_ptr<TSafeFileStream> file = std::move(FFile);
  const bool complete = FEndOfStream;
  if (Input()) Input()->Flush();
  FComments.Clear();
  ClearEncoder();
  // Only a whole stream replaces the target; anything else is dropped with
  // the temporary file.
  if (file && complete) file->Commit();
}
