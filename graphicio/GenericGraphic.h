// TGenericGraphic: one bitmap that reads and writes every supported image
// format, choosing the format class by the file name's extension.
#pragma once

#include <string>

#include "platform/vcl/Graphics.h"

class TGenericGraphic : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TGenericGraphic)
 public:
  // The format class of the file name's extension, or null.
  static TGraphicClass FindGraphicClass(const std::string& FileName);

  // Raises when the extension names no format class (the bitmap is left as
  // it was) and passes on every error of the stream and the format class.
  void LoadFromFile(const std::string& FileName) override;
  void LoadFromNamedStream(const std::string& FileName, TStream& Stream);
  // Encodes into a new file beside the target and replaces the target only
  // when that succeeded, so a failed save leaves an existing file as it was
  // and no partial file.
  void SaveToFile(const std::string& FileName) override;
  // Raises when the extension names no format class or the class writes no
  // bytes for it, so a caller never takes an empty result for an image.
  void SaveToNamedStream(const std::string& FileName, TStream& Stream);
  // Saves a 24-bit image as SetPixelFormat(pf32bit) would have it saved
  // (alpha 0 everywhere). JPEG and TIFF keep no alpha and PNG widens a row
  // at a time, so those need no widened copy; the other formats get one.
  void SetSaveWidened(bool Value) { FSaveWidened = Value; }

 private:
  bool FSaveWidened = false;
};
