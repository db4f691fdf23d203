#include "platform/formats/decode_image.h"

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

#include "platform/formats/decode_image_parts.h"

namespace orvane {
namespace {

using namespace decoding;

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
