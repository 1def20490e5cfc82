// A small script Xtra built like the real ones, for tests of the module
// boundary: what it exports, and that each loaded copy keeps its own state.
#include <string>

#include "platform/dxlib/DXLib.h"
#include "platform/vcl/SysUtils.h"

namespace {

int gCalls = 0;

// Method 0 counts the calls of this copy of the module; 1 answers the
// module's own file name; 2 raises; 3 answers the width of the image of
// member (1, 1) of the host's movie, -1 without one.
class TProbe : public TDXScript {
 protected:
  void CallMethod(int methodIndex, IDXArgList& args, IDXValue& result) override {
    (void)args;
    switch (methodIndex) {
      case 0: result.SetInteger(++gCalls); break;
      case 1: result.SetString(XtraFileName()); break;
      case 2: throw Exception("probe failure");
      case 3: {
        result.SetInteger(-1);
        std::unique_ptr<IDXMovie> movie = GetMovie();
        std::unique_ptr<IDXCastMember> member = movie ? movie->GetCastMember(1, 1) : nullptr;
        if (!member) return;
        HBITMAP bitmap = nullptr;
        HDC dc = nullptr;
        int w = 0, h = 0;
        if (member->Media()->GetImage(bitmap, dc, w, h)) result.SetInteger(w);
        FreeDIB(bitmap, dc);
        break;
      }
      default: break;
    }
  }
};

void ProbeInfo(TDXScriptInfo& info) {
  info.MsgTable = "xtra Probe\n* ProbeCount\n* ProbePath\n* ProbeFail\n* ProbeWidth\n";
}

const TDXClassRecord kProbeRecord{"TProbe", "script", []() -> TDXClass* { return new TProbe(); },
                                  ProbeInfo};

}  // namespace

void DXLibraryLoad() {
  gCalls = 0;
  DXRegisterClass(&kProbeRecord, "{C0FFEE00-1234-4ABC-8DEF-0123456789AB}");
  DXRegisterClass(TDXRegister::Record(), "{C0FFEE01-1234-4ABC-8DEF-0123456789AB}");
}

void DXLibraryUnload() {}
