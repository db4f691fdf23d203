#pragma once
// Decoding of cover pictures: JPEG through libjpeg (libjpeg-turbo) and PNG
// through libpng, called directly; GIF and BMP through Qt with the format
// pinned by the file's signature. Nothing else is read: no vector formats, no
// format that can name another file or a URL.
//
// A picture is decoded straight to the size it is shown at: libjpeg's scaled
// decoding (1/2, 1/4, 1/8) where it helps, then an area-averaging scale, row
// by row, so the full-size picture is never held. The work is bounded as well
// as the size: a JPEG may have only so many scans, the whole decode has a
// budget of processor time, and libjpeg's whole-image buffers (progressive JPEGs) have a memory
// cap. Never ends the process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr int kMaxImageSide = 8192;

enum class DecodeError {
  None,
  Empty,         // no bytes
  UnknownType,   // not JPEG, PNG, GIF or BMP
  TooLarge,      // a side over kMaxImageSide, or more memory than the limits allow
  Corrupt,       // damaged or truncated data
  TooManyScans,  // a JPEG with more scans than the limits allow
  TooSlow,       // the time budget ran out
};

// The largest picture wanted. A picture larger on a side is scaled down on
// that side; a smaller one keeps its size (whoever shows it stretches it).
// 0 on a side: no limit on that side beyond kMaxImageSide.
struct ImageFit {
  int width = 0;
  int height = 0;
};

struct DecodeLimits {
  // Encoders write about ten scans; thousands of empty ones are an attack
  // that costs a full pass over the picture each.
  int maxJpegScans = 64;
  // libjpeg's whole-image coefficient buffers (progressive and multi-scan
  // JPEGs need them at full size whatever the scale): 64 MiB holds a
  // progressive 4096 x 4096 picture, not an 8192 x 8192 one.
  std::size_t maxJpegMemory = std::size_t{64} << 20;
  // Processor time of the decoding thread, for everything: header, every
  // scan, every row. Work, not waiting: a busy machine does not make an
  // honest cover fail. A 3000 x 3000 PNG takes about 110 ms; the bombs it
  // stops would take seconds to minutes.
  std::chrono::milliseconds timeBudget{250};
  // GIF and BMP are decoded by Qt at full size first: at most this many pixels.
  long long maxQtPixels = 2048LL * 2048LL;
  // An interlaced PNG is decoded at full size before scaling: at most this many.
  long long maxInterlacedPngPixels = 2048LL * 2048LL;
};

struct DecodedImage {
  int width = 0;
  int height = 0;
  // width * height pixels, row by row, 0xAARRGGBB (not premultiplied).
  std::vector<std::uint32_t> pixels;
  DecodeError error = DecodeError::Empty;
  bool ok() const { return error == DecodeError::None; }
};

DecodedImage DecodeImage(std::string_view bytes, ImageFit fit = {},
                         const DecodeLimits& limits = {});

const char* ToString(DecodeError error);

}  // namespace orvane
