#pragma once
// What the picture decoders share: the processor-time clock of the budget,
// the signatures, the size rules, and the scaler that averages source rows
// down to the box. Internal to decode_image*.cpp.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/formats/decode_image.h"

namespace orvane::decoding {

// The decoding thread's processor time: the budget counts work done, not
// time spent waiting for a share of a busy machine.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

inline bool IsJpeg(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
         static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
}

inline bool IsPng(std::string_view b) {
  return b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n";
}

inline bool IsGif(std::string_view b) {
  return b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a";
}

// "BM", then a file size, two reserved words and the pixel offset; the
// DIB header that follows is 12 (OS/2) to 124 bytes long.
inline bool IsBmp(std::string_view b) {
  if (b.size() < 18 || b.substr(0, 2) != "BM") return false;
  const unsigned dib = static_cast<unsigned char>(b[14]) |
                       (static_cast<unsigned>(static_cast<unsigned char>(b[15])) << 8) |
                       (static_cast<unsigned>(static_cast<unsigned char>(b[16])) << 16) |
                       (static_cast<unsigned>(static_cast<unsigned char>(b[17])) << 24);
  return dib >= 12 && dib <= 124;
}

inline bool SideTooLarge(long long width, long long height) {
  return width > kMaxImageSide || height > kMaxImageSide;
}

inline DecodedImage Failed(DecodeError error) {
  DecodedImage image;
  image.error = error;
  return image;
}

inline void Fail(DecodedImage& out, DecodeError error) {
  out.pixels.clear();
  out.pixels.shrink_to_fit();
  out.width = out.height = 0;
  out.error = error;
}

// The size to deliver for a source of width x height: each side at most the
// fit's, never more than the source's.
inline void FitSize(ImageFit fit, int width, int height, int& outWidth, int& outHeight) {
  outWidth = fit.width > 0 ? std::min(width, fit.width) : width;
  outHeight = fit.height > 0 ? std::min(height, fit.height) : height;
}

// Takes source rows of B, G, R, A bytes, top to bottom, and writes the picture
// scaled down to the output size into `out` as 0xAARRGGBB: each output pixel
// the average of the source pixels that fall on it, weighted by alpha so that
// transparent pixels lend no colour. Holds one output row of sums.
class RowScaler {
 public:
  RowScaler(int srcWidth, int srcHeight, int outWidth, int outHeight, DecodedImage& out)
      : srcWidth_(srcWidth),
        srcHeight_(srcHeight),
        outWidth_(outWidth),
        outHeight_(outHeight),
        out_(out),
        identity_(srcWidth == outWidth && srcHeight == outHeight),
        column_(identity_ ? 0 : static_cast<std::size_t>(srcWidth)),
        columnCount_(identity_ ? 0 : static_cast<std::size_t>(outWidth), 0),
        sums_(identity_ ? 0 : static_cast<std::size_t>(outWidth) * 4, 0) {
    out_.pixels.assign(static_cast<std::size_t>(outWidth) * outHeight, 0);
    for (std::size_t x = 0; x < column_.size(); ++x) {
      column_[x] = static_cast<int>(static_cast<long long>(x) * outWidth / srcWidth);
      ++columnCount_[static_cast<std::size_t>(column_[x])];
    }
  }

  void AddRow(const unsigned char* bgra) {
    if (row_ >= srcHeight_) return;
    if (identity_) {
      std::uint32_t* target = out_.pixels.data() + static_cast<std::size_t>(row_) * outWidth_;
      for (int x = 0; x < srcWidth_; ++x) target[x] = Argb(bgra + x * 4);
      ++row_;
      return;
    }
    const int outRow = OutRow(row_);
    if (outRow != pendingRow_) {
      Flush();
      pendingRow_ = outRow;
    }
    ++pendingRows_;
    for (int x = 0; x < srcWidth_; ++x) {
      const unsigned char* p = bgra + x * 4;
      const std::uint64_t a = p[3];
      std::uint64_t* s = sums_.data() + static_cast<std::size_t>(column_[x]) * 4;
      s[0] += a;
      s[1] += p[2] * a;
      s[2] += p[1] * a;
      s[3] += p[0] * a;
    }
    ++row_;
  }

  bool Complete() const { return row_ == srcHeight_; }

  void Finish() {
    if (!identity_) Flush();
  }

 private:
  static std::uint32_t Argb(const unsigned char* bgra) {
    return (std::uint32_t{bgra[3]} << 24) | (std::uint32_t{bgra[2]} << 16) |
           (std::uint32_t{bgra[1]} << 8) | bgra[0];
  }

  int OutRow(int y) const {
    return static_cast<int>(static_cast<long long>(y) * outHeight_ / srcHeight_);
  }

  void Flush() {
    if (pendingRow_ < 0 || pendingRows_ == 0) return;
    std::uint32_t* target = out_.pixels.data() + static_cast<std::size_t>(pendingRow_) * outWidth_;
    for (int x = 0; x < outWidth_; ++x) {
      std::uint64_t* s = sums_.data() + static_cast<std::size_t>(x) * 4;
      const std::uint64_t count = static_cast<std::uint64_t>(columnCount_[x]) * pendingRows_;
      const std::uint64_t alphaSum = s[0];
      std::uint32_t argb = 0;
      if (alphaSum > 0 && count > 0) {
        const auto channel = [alphaSum](std::uint64_t sum) {
          return static_cast<std::uint32_t>((sum + alphaSum / 2) / alphaSum);
        };
        const auto alpha = static_cast<std::uint32_t>((alphaSum + count / 2) / count);
        argb = (alpha << 24) | (channel(s[1]) << 16) | (channel(s[2]) << 8) | channel(s[3]);
      }
      target[x] = argb;
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    pendingRows_ = 0;
  }

  int srcWidth_, srcHeight_, outWidth_, outHeight_;
  DecodedImage& out_;
  bool identity_;
  std::vector<int> column_;          // source column -> output column
  std::vector<int> columnCount_;     // source columns per output column
  std::vector<std::uint64_t> sums_;  // per output column: A, R*A, G*A, B*A
  int row_ = 0;
  int pendingRow_ = -1;
  int pendingRows_ = 0;
};

// Each decoder writes its picture, scaled to `fit`, into `out`, or sets its
// error; `deadline` is on Clock.
void DecodeJpegInto(std::string_view bytes, ImageFit fit, const DecodeLimits& limits,
                    Clock::time_point deadline, DecodedImage& out, std::vector<unsigned char>& row,
                    std::unique_ptr<RowScaler>& scaler);
void DecodePngInto(std::string_view bytes, ImageFit fit, const DecodeLimits& limits,
                   Clock::time_point deadline, DecodedImage& out,
                   std::vector<unsigned char>& pixels, std::unique_ptr<RowScaler>& scaler);

}  // namespace orvane::decoding
