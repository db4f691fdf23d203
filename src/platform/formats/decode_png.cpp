#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/formats/decode_image_parts.h"

namespace orvane::decoding {
namespace {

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
  if (std::strstr(message, "exceeds user limit") != nullptr)
    context->failure = DecodeError::TooLarge;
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

unsigned long long Be32(std::string_view bytes, std::size_t at) {
  return (static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<unsigned long long>(static_cast<unsigned char>(bytes[at + 3]));
}

bool PngHeaderTooLarge(std::string_view bytes) {
  // The first chunk must be IHDR; refuse a huge picture before libpng starts.
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return false;
  return SideTooLarge(static_cast<long long>(Be32(bytes, 16)),
                      static_cast<long long>(Be32(bytes, 20)));
}

// The chunks libpng reads whole, those before the image data, must lie
// within the bytes at hand: libpng allocates a chunk's stated length before
// it reads it, so a text chunk of 206 bytes that claims 1.4 GB would cost
// 1.4 GB. Such a file is cut short or damaged either way.
bool PngChunksOverrun(std::string_view bytes) {
  std::size_t at = 8;  // after the signature
  while (bytes.size() - at >= 8) {
    const unsigned long long length = Be32(bytes, at);
    if (bytes.substr(at + 4, 4) == "IDAT") return false;
    if (length > bytes.size() - at - 8) return true;
    at += 8 + static_cast<std::size_t>(length);
    if (bytes.size() - at < 4) return true;  // no room for the chunk's CRC
    at += 4;
  }
  return false;
}

void CheckDeadline(png_structp png, PngContext& context) {
  if (Clock::now() > context.deadline) {
    context.failure = DecodeError::TooSlow;
    png_error(png, "time budget spent");
  }
}

}  // namespace

// The part of the PNG decoder that runs under setjmp; what must survive a
// longjmp is owned by the caller.
[[gnu::noinline]] void RunPng(png_structp png, png_infop info, PngContext& context, ImageFit fit,
                              const DecodeLimits& limits, DecodedImage& out,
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
  scaler = std::make_unique<RowScaler>(static_cast<int>(width), static_cast<int>(height), wantWidth,
                                       wantHeight, out);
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
  if (PngChunksOverrun(bytes)) {
    out.error = DecodeError::Corrupt;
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

}  // namespace orvane::decoding
