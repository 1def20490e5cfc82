// A sound recorder asset (over the simulated devices, see
// tests/soundrec/SoundRecFixture.h) whose Xtra file lies in a folder of the
// test's choosing, so that the export finds the encoder library put there.
#pragma once

#include <filesystem>
#include <optional>

#include "Mp3TestKit.h"
#include "platform/vcl/SysUtils.h"
#include "tests/soundrec/SoundRecFixture.h"

namespace mp3test {

class Mp3Export : public srtest::SoundRec {
 protected:
  // The Xtra's own file as if it lay in folder (its library beside it).
  void XtraIn(const std::string& folder) { DXSetHost(&Host, folder + "/OrvixSoundRec.x32"); }
  void SetUp() override {
    srtest::SoundRec::SetUp();
    Host.Authoring = true;
  }
  // The file becomes the recording, as LoadFromFile makes it. LoadFromFile
  // refuses what is not a WAV file; such a recording (a damaged temporary
  // file) is written in place.
  void Load(const Bytes& wav) {
    const std::string path = Dir.File("loaded.wav");
    orvix::test::WriteFileBytes(path, wav);
    if (Call("LoadFromFile", {srtest::Text(path)}).integer != 1) {
      orvix::test::WriteFileBytes(Rec->TempFile, wav);
    }
  }
  int64_t Export(const std::string& target, int32_t bitrate, const std::string& quality,
                 const char* command = "SaveRecordToMp3") {
    return Call(command, {srtest::Text(target), srtest::Int(bitrate), srtest::Text(quality)}).integer;
  }
  std::string TempMp3() const { return ChangeFileExt(Rec->TempFile, ".mp3"); }
  std::vector<int64_t> Progress() const {
    std::vector<int64_t> out;
    for (const srtest::Event& e : Sink.Events)
      if (e.Handler == "EncodeProgress" && !e.Args.empty()) out.push_back(e.Args[0].integer);
    return out;
  }

  orvix::test::TempDir Dir;
};

}  // namespace mp3test
