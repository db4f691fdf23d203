// DecodeImage over arbitrary bytes as the cover box uses it, seeded with real
// covers and with small forms of the pictures that once cost too much
// (progressive scans, a deflate bomb, interlacing, GIF and BMP).
#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <string_view>

#include "platform/formats/decode_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Qt's readers complain about every damaged picture; the run needs none of it.
  static const bool quiet = [] {
    qputenv("QT_LOGGING_RULES", QByteArray("qt.gui.imageio*=false"));
    return true;
  }();
  (void)quiet;
  // As the cover box asks for it: at most 120 x 120, with the program's limits.
  const orvane::DecodedImage image = orvane::DecodeImage(
      std::string_view(reinterpret_cast<const char*>(data), size), orvane::ImageFit{120, 120});
  if (image.ok()) {
    if (image.width <= 0 || image.height <= 0 || image.width > 120 || image.height > 120 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
      __builtin_trap();
  } else if (!image.pixels.empty()) {
    __builtin_trap();
  }
  return 0;
}
