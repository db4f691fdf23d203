#include "platform/formats/decode_image.h"

#include <jerror.h>   // NOLINT(build/include_order)
#include <jpeglib.h>  // NOLINT(build/include_order)
#include <png.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstring>
#include <ctime>
#include <memory>

namespace orvane {
namespace {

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

bool IsJpeg(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
         static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
}

bool IsPng(std::string_view b) {
  return b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n";
}

bool IsGif(std::string_view b) {
  return b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a";
}

// "BM", then a file size, two reserved words and the pixel offset; the
// DIB header that follows is 12 (OS/2) to 124 bytes long.
bool IsBmp(std::string_view b) {
  if (b.size() < 18 || b.substr(0, 2) != "BM") return false;
  const unsigned dib = static_cast<unsigned char>(b[14]) |
                       (static_cast<unsigned>(static_cast<unsigned char>(b[15])) << 8) |
                       (static_cast<unsigned>(static_cast<unsigned char>(b[16])) << 16) |
                       (static_cast<unsigned>(static_cast<unsigned char>(b[17])) << 24);
  return dib >= 12 && dib <= 124;
}

bool SideTooLarge(long long width, long long height) {
  return width > kMaxImageSide || height > kMaxImageSide;
}

DecodedImage Failed(DecodeError error) {
  DecodedImage image;
  image.error = error;
  return image;
}

void Fail(DecodedImage& out, DecodeError error) {
  out.pixels.clear();
  out.pixels.shrink_to_fit();
  out.width = out.height = 0;
  out.error = error;
}

// The size to deliver for a source of width x height: each side at most the
// fit's, never more than the source's.
void FitSize(ImageFit fit, int width, int height, int& outWidth, int& outHeight) {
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
  std::vector<int> column_;            // source column -> output column
  std::vector<int> columnCount_;       // source columns per output column
  std::vector<std::uint64_t> sums_;    // per output column: A, R*A, G*A, B*A
  int row_ = 0;
  int pendingRow_ = -1;
  int pendingRows_ = 0;
};

// ---- JPEG ----

struct JpegContext {
  jpeg_error_mgr mgr;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  bool ranOutOfData;
  DecodeError failure;  // what a longjmp means
  int maxScans;
  Clock::time_point deadline;
};

JpegContext* ContextOf(j_common_ptr cinfo) {
  return reinterpret_cast<JpegContext*>(cinfo->err);
}

// libjpeg's own error_exit ends the process; come back to the decoder instead.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  JpegContext* context = ContextOf(cinfo);
  if (context->failure == DecodeError::Corrupt && context->mgr.msg_code == JERR_NO_BACKING_STORE) {
    // The whole-image buffers would pass maxJpegMemory.
    context->failure = DecodeError::TooLarge;
  }
  std::longjmp(context->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  JpegContext* context = ContextOf(cinfo);
  // Missing scan data is only a warning to libjpeg (it pads the rest with
  // grey): the file ends early, or a marker comes before the scan is complete.
  // For a cover that is a damaged picture.
  const int code = context->mgr.msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
    context->ranOutOfData = true;
  }
}

void JpegOutputMessage(j_common_ptr) {}

// Called by libjpeg for every few rows of every scan it reads and every row it
// writes: the place to stop a picture that costs too much work.
void JpegProgress(j_common_ptr cinfo) {
  JpegContext* context = ContextOf(cinfo);
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > context->maxScans) {
    context->failure = DecodeError::TooManyScans;
    std::longjmp(context->jump, 1);
  }
  if (Clock::now() > context->deadline) {
    context->failure = DecodeError::TooSlow;
    std::longjmp(context->jump, 1);
  }
}

// Adobe writes CMYK JPEGs inverted: each value is 255 - ink. Kept out of
// line so that its locals stay out of the frame that setjmp saves.
[[gnu::noinline]] void CmykRowToBgra(unsigned char* row, int width) {
  for (int x = 0; x < width; ++x) {
    unsigned char* p = row + x * 4;
    const unsigned k = p[3];
    const unsigned char bgra[4] = {static_cast<unsigned char>(p[2] * k / 255),
                                   static_cast<unsigned char>(p[1] * k / 255),
                                   static_cast<unsigned char>(p[0] * k / 255), 0xFF};
    std::memcpy(p, bgra, 4);
  }
}

// The smallest of libjpeg's fast scales (1/8, 1/4, 1/2, 1) that still gives
// at least the wanted size on both sides.
unsigned JpegDenominator(unsigned width, unsigned height, int wantWidth, int wantHeight) {
  for (unsigned denom : {8u, 4u, 2u}) {
    if ((width + denom - 1) / denom >= static_cast<unsigned>(wantWidth) &&
        (height + denom - 1) / denom >= static_cast<unsigned>(wantHeight))
      return denom;
  }
  return 1;
}

// The part of the JPEG decoder that runs under setjmp. Everything that must
// survive a longjmp lives in `out`, `row` and `scaler`, owned by the caller.
[[gnu::noinline]] void RunJpeg(jpeg_decompress_struct& cinfo, JpegContext& context,
                               ImageFit fit, DecodedImage& out, std::vector<unsigned char>& row,
                               std::unique_ptr<RowScaler>& scaler) {
  jpeg_read_header(&cinfo, TRUE);
  if (SideTooLarge(cinfo.image_width, cinfo.image_height)) {
    context.failure = DecodeError::TooLarge;
    std::longjmp(context.jump, 1);
  }
  int wantWidth = 0, wantHeight = 0;
  FitSize(fit, static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
          wantWidth, wantHeight);
  cinfo.scale_num = 1;
  cinfo.scale_denom =
      JpegDenominator(cinfo.image_width, cinfo.image_height, wantWidth, wantHeight);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  wantWidth = std::min(wantWidth, width);
  wantHeight = std::min(wantHeight, height);
  scaler = std::make_unique<RowScaler>(width, height, wantWidth, wantHeight, out);
  row.resize(static_cast<std::size_t>(width) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (cmyk) CmykRowToBgra(row.data(), width);
    scaler->AddRow(row.data());
  }
  jpeg_finish_decompress(&cinfo);
  scaler->Finish();
  out.width = wantWidth;
  out.height = wantHeight;
}

void DecodeJpegInto(std::string_view bytes, ImageFit fit, const DecodeLimits& limits,
                    Clock::time_point deadline, DecodedImage& out,
                    std::vector<unsigned char>& row, std::unique_ptr<RowScaler>& scaler) {
  jpeg_decompress_struct cinfo;
  JpegContext context;
  cinfo.err = jpeg_std_error(&context.mgr);
  context.mgr.error_exit = JpegErrorExit;
  context.mgr.emit_message = JpegEmitMessage;
  context.mgr.output_message = JpegOutputMessage;
  context.ranOutOfData = false;
  context.failure = DecodeError::Corrupt;
  context.maxScans = limits.maxJpegScans;
  context.deadline = deadline;
  context.progress = {};
  context.progress.progress_monitor = JpegProgress;
  if (setjmp(context.jump)) {
    jpeg_destroy_decompress(&cinfo);
    scaler.reset();
    Fail(out, context.failure);
    return;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &context.progress;
  cinfo.mem->max_memory_to_use = static_cast<long>(limits.maxJpegMemory);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  RunJpeg(cinfo, context, fit, out, row, scaler);
  jpeg_destroy_decompress(&cinfo);
  if (context.ranOutOfData || !scaler || !scaler->Complete()) {
    scaler.reset();
    Fail(out, DecodeError::Corrupt);
    return;
  }
  out.error = DecodeError::None;
}

// ---- PNG ----

struct PngContext {
  std::string_view bytes;
  std::size_t offset;
  bool tooLarge;
  Clock::time_point deadline;
  DecodeError failure;
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  if (std::strstr(message, "exceeds user limit") != nullptr) context->failure = DecodeError::TooLarge;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (Clock::now() > context->deadline) {
    context->failure = DecodeError::TooSlow;
    png_error(png, "time budget spent");
  }
  if (context->bytes.size() - context->offset < length) png_error(png, "PNG data cut short");
  std::memcpy(data, context->bytes.data() + context->offset, length);
  context->offset += length;
}

bool PngHeaderTooLarge(std::string_view bytes) {
  // The first chunk must be IHDR; refuse a huge picture before libpng starts.
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return false;
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at + 3]));
  };
  return SideTooLarge(static_cast<long long>(be32(16)), static_cast<long long>(be32(20)));
}

void CheckDeadline(png_structp png, PngContext& context) {
  if (Clock::now() > context.deadline) {
    context.failure = DecodeError::TooSlow;
    png_error(png, "time budget spent");
  }
}

// The part of the PNG decoder that runs under setjmp; what must survive a
// longjmp is owned by the caller.
[[gnu::noinline]] void RunPng(png_structp png, png_infop info, PngContext& context,
                              ImageFit fit, const DecodeLimits& limits, DecodedImage& out,
                              std::vector<unsigned char>& pixels,
                              std::unique_ptr<RowScaler>& scaler) {
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  // Text and other ancillary chunks of a cover have no business being large.
  png_set_chunk_malloc_max(png, 8u * 1024u * 1024u);
  png_set_chunk_cache_max(png, 128);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no-op when alpha is present
  png_set_bgr(png);
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  png_read_update_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
  int wantWidth = 0, wantHeight = 0;
  FitSize(fit, static_cast<int>(width), static_cast<int>(height), wantWidth, wantHeight);
  scaler = std::make_unique<RowScaler>(static_cast<int>(width), static_cast<int>(height),
                                       wantWidth, wantHeight, out);
  if (!interlaced) {
    pixels.resize(rowBytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      if ((y & 15) == 0) CheckDeadline(png, context);
      png_read_row(png, pixels.data(), nullptr);
      scaler->AddRow(pixels.data());
    }
  } else {
    // Every pass adds to rows of the whole picture, so the whole picture is
    // held until the last pass: only for a modest size.
    if (static_cast<long long>(width) * height > limits.maxInterlacedPngPixels) {
      context.failure = DecodeError::TooLarge;
      png_error(png, "interlaced picture too large");
    }
    pixels.assign(rowBytes * height, 0);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        if ((y & 15) == 0) CheckDeadline(png, context);
        png_read_row(png, pixels.data() + rowBytes * y, nullptr);
      }
    }
    for (png_uint_32 y = 0; y < height; ++y) scaler->AddRow(pixels.data() + rowBytes * y);
  }
  scaler->Finish();
  // What follows the image data (IEND, late text chunks) is not needed.
  out.width = wantWidth;
  out.height = wantHeight;
}

void DecodePngInto(std::string_view bytes, ImageFit fit, const DecodeLimits& limits,
                   Clock::time_point deadline, DecodedImage& out,
                   std::vector<unsigned char>& pixels, std::unique_ptr<RowScaler>& scaler) {
  if (PngHeaderTooLarge(bytes)) {
    out.error = DecodeError::TooLarge;
    return;
  }
  PngContext context{bytes, 0, false, deadline, DecodeError::Corrupt};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
  if (png == nullptr) {
    out.error = DecodeError::Corrupt;
    return;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    out.error = DecodeError::Corrupt;
    return;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    scaler.reset();
    Fail(out, context.failure);
    return;
  }
  png_set_read_fn(png, &context, PngRead);
  RunPng(png, info, context, fit, limits, out, pixels, scaler);
  png_destroy_read_struct(&png, &info, nullptr);
  out.error = DecodeError::None;
}

// ---- GIF and BMP, through Qt ----

DecodedImage DecodeWithQt(std::string_view bytes, const char* format, ImageFit fit,
                          const DecodeLimits& limits, Clock::time_point deadline) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // Only the reader for the format the signature named: Qt would otherwise
  // pick by content among every format it knows, SVG included.
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  if (!reader.canRead()) return Failed(DecodeError::Corrupt);
  const QSize size = reader.size();
  if (!size.isValid()) return Failed(DecodeError::Corrupt);
  if (SideTooLarge(size.width(), size.height()) ||
      static_cast<long long>(size.width()) * size.height() > limits.maxQtPixels) {
    return Failed(DecodeError::TooLarge);
  }
  QImage image = reader.read();
  if (image.isNull()) return Failed(DecodeError::Corrupt);
  if (image.size() != size) return Failed(DecodeError::Corrupt);
  if (Clock::now() > deadline) return Failed(DecodeError::TooSlow);
  image = image.convertToFormat(QImage::Format_ARGB32);
  int wantWidth = 0, wantHeight = 0;
  FitSize(fit, image.width(), image.height(), wantWidth, wantHeight);
  DecodedImage out;
  RowScaler scaler(image.width(), image.height(), wantWidth, wantHeight, out);
  std::vector<unsigned char> row(static_cast<std::size_t>(image.width()) * 4);
  for (int y = 0; y < image.height(); ++y) {
    // Format_ARGB32 is 0xAARRGGBB in machine order; the scaler takes bytes.
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t p = line[x];
      unsigned char* b = row.data() + static_cast<std::size_t>(x) * 4;
      b[0] = static_cast<unsigned char>(p);
      b[1] = static_cast<unsigned char>(p >> 8);
      b[2] = static_cast<unsigned char>(p >> 16);
      b[3] = static_cast<unsigned char>(p >> 24);
    }
    scaler.AddRow(row.data());
  }
  scaler.Finish();
  out.width = wantWidth;
  out.height = wantHeight;
  out.error = DecodeError::None;
  return out;
}

}  // namespace

DecodedImage DecodeImage(std::string_view bytes, ImageFit fit, const DecodeLimits& limits) {
  if (bytes.empty()) return Failed(DecodeError::Empty);
  const Clock::time_point deadline = Clock::now() + limits.timeBudget;
  DecodedImage out;
  std::unique_ptr<RowScaler> scaler;
  if (IsJpeg(bytes)) {
    std::vector<unsigned char> row;
    DecodeJpegInto(bytes, fit, limits, deadline, out, row, scaler);
    return out;
  }
  if (IsPng(bytes)) {
    std::vector<unsigned char> pixels;
    DecodePngInto(bytes, fit, limits, deadline, out, pixels, scaler);
    return out;
  }
  if (IsGif(bytes)) return DecodeWithQt(bytes, "gif", fit, limits, deadline);
  if (IsBmp(bytes)) return DecodeWithQt(bytes, "bmp", fit, limits, deadline);
  return Failed(DecodeError::UnknownType);
}

const char* ToString(DecodeError error) {
  switch (error) {
    case DecodeError::None:
      return "None";
    case DecodeError::Empty:
      return "Empty";
    case DecodeError::UnknownType:
      return "UnknownType";
    case DecodeError::TooLarge:
      return "TooLarge";
    case DecodeError::Corrupt:
      return "Corrupt";
    case DecodeError::TooManyScans:
      return "TooManyScans";
    case DecodeError::TooSlow:
      return "TooSlow";
  }
  return "?";
}

}  // namespace orvane
