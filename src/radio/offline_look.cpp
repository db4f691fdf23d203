#include "radio/offline_look.h"

#include <cstdint>

#include "core/control_ids.h"
#include "platform/formats/decode_image.h"

namespace orvane {
namespace {

// The cover box's side: the greyed picture is never larger.
constexpr int kCoverSide = 120;

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Over white, to its brightness, then most of the way to white: it reads as
// the last song's cover, and as not playing.
std::uint8_t Faded(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF,
                      b = argb & 0xFF;
  const std::uint32_t y = (r * 299 + g * 587 + b * 114) / 1000;
  const std::uint32_t onWhite = (y * a + 255 * (255 - a)) / 255;
  return static_cast<std::uint8_t>(255 - (255 - onWhite) * 2 / 5);
}

}  // namespace

std::string GreyedPicture(std::string_view bytes, int side) {
  const DecodedImage image = DecodeImage(bytes, ImageFit{side, side});
  if (!image.ok() || image.width <= 0 || image.height <= 0) return {};
  const int w = image.width, h = image.height;
  const std::uint32_t row = static_cast<std::uint32_t>((w * 3 + 3) / 4 * 4);
  const std::uint32_t pixelBytes = row * static_cast<std::uint32_t>(h);
  std::string out;
  out.reserve(54 + pixelBytes);
  out += "BM";
  PutLe(out, 54 + pixelBytes, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);  // BITMAPINFOHEADER
  PutLe(out, static_cast<std::uint32_t>(w), 4);
  PutLe(out, static_cast<std::uint32_t>(h), 4);  // bottom-up
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);  // BI_RGB
  PutLe(out, pixelBytes, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int y = h - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = Faded(image.pixels[static_cast<std::size_t>(y) * w + x]);
      out.append(3, static_cast<char>(v));
    }
    out.append(row - (out.size() - start), '\0');
  }
  return out;
}

void ShowOfflineLook(Context& ctx) {
  Ui& ui = ctx.ui;
  ui.SetCaption(kTitleLabel, kOfflineTitle);
  ui.SetCaption(Ui::kWindow, kOfflineTitle);
  ui.SetCaption(kBitRateLabel, kOfflineBitRate);
  ui.SetCaption(kTimeLabel, kOfflineTime);
  ui.SetWidth(kGreenBar, 0);
  const std::shared_ptr<const std::string>& heard = ctx.state.retry.heardCover;
  ui.SetPicture(kCover, heard ? GreyedPicture(*heard, kCoverSide) : std::string());
  // Nothing to open or follow while nothing plays.
  ui.SetPointer(kCover, MousePointer::Default);
  ui.SetVisible(kSimilarButton, false);
  // Nothing sounds: the paused look, the indicator still. 继续播放 tries at once.
  ctx.state.radio.Pause();
}

}  // namespace orvane
