// Cover decoding: real JPEG and PNG files through libjpeg and libpng, GIF and
// BMP through Qt, nothing else; damaged, oversized or too costly data refused
// without a crash; pictures decoded straight to the size they are shown at.
#include "platform/formats/decode_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "station/station_faults.h"
#include "station/station_fixtures.h"

namespace orvane {
namespace {

using station::ReadFixture;

struct Sample {
  int x, y;
  std::uint32_t argb;
};

struct Case {
  const char* name;
  std::string bytes;
  DecodeError error;
  int width = 0, height = 0;
  std::vector<Sample> samples = {};
  int tolerance = 0;  // per channel; JPEG is lossy
};

int Channel(std::uint32_t argb, int shift) {
  return static_cast<int>((argb >> shift) & 0xFF);
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

std::string Half(const std::string& bytes) {
  return bytes.substr(0, bytes.size() / 2);
}

TEST(DecodeImage, Cases) {
  const std::string jpeg = ReadFixture("covers/cover-a.jpg");
  const std::string png = ReadFixture("covers/cover-b.png");
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(png.empty());
  const std::string jpegSignature = "\xFF\xD8\xFF";
  const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);

  const Case cases[] = {
      // Red over blue halves.
      {"jpeg", jpeg, DecodeError::None, 120, 120, {{1, 1, 0xFFC03020}, {100, 110, 0xFF2040C0}}, 3},
      // Yellow top-left square on green.
      {"png", png, DecodeError::None, 120, 120, {{1, 1, 0xFFFFD000}, {100, 100, 0xFF20A040}}},
      {"png with alpha, not premultiplied",
       ReadFixture("images/alpha.png"),
       DecodeError::None,
       10,
       10,
       {{5, 5, 0x80FF0000}},
       1},
      {"16-bit grey png",
       ReadFixture("images/gray16.png"),
       DecodeError::None,
       10,
       10,
       {{0, 9, 0xFF404040}},
       1},
      {"palette png",
       ReadFixture("images/palette.png"),
       DecodeError::None,
       10,
       10,
       {{3, 3, 0xFFFF00FF}}},
      {"interlaced png",
       ReadFixture("images/interlaced.png"),
       DecodeError::None,
       12,
       12,
       {{0, 0, 0xFF3366CC}, {11, 11, 0xFF3366CC}}},
      {"grey jpeg",
       ReadFixture("images/gray.jpg"),
       DecodeError::None,
       16,
       16,
       {{8, 8, 0xFF808080}},
       2},
      {"gif through Qt",
       ReadFixture("images/cover.gif"),
       DecodeError::None,
       16,
       8,
       {{15, 7, 0xFFFF0000}}},
      {"bmp through Qt",
       ReadFixture("images/cover.bmp"),
       DecodeError::None,
       16,
       8,
       {{0, 0, 0xFF00FF00}}},
      {"empty", "", DecodeError::Empty},
      {"random bytes", RandomBytes(4096, 7), DecodeError::UnknownType},
      {"jpeg signature then random bytes", jpegSignature + RandomBytes(4096, 8),
       DecodeError::Corrupt},
      {"png signature then random bytes", pngSignature + RandomBytes(4096, 9),
       DecodeError::Corrupt},
      {"jpeg signature alone", jpegSignature, DecodeError::Corrupt},
      {"jpeg cut in its header", jpeg.substr(0, 40), DecodeError::Corrupt},
      {"jpeg cut in its scan", station::CutJpegMidScan(jpeg), DecodeError::Corrupt},
      {"png cut in half", Half(png), DecodeError::Corrupt},
      {"png cut after IHDR", png.substr(0, 33), DecodeError::Corrupt},
      // A text chunk before the image that claims far more than the file
      // holds: refused before libpng would allocate what it claims.
      {"png with a text chunk claiming 1.4 GB",
       png.substr(0, 33) + std::string("\x54\x1A\x00\x00tEXtdate:create", 20) + png.substr(33),
       DecodeError::Corrupt},
      {"jpeg claiming 60000 x 60000", station::JpegClaimingSize(jpeg, 60000, 60000),
       DecodeError::TooLarge},
      {"jpeg claiming 8193 x 1", station::JpegClaimingSize(jpeg, 8193, 1), DecodeError::TooLarge},
      {"png claiming 60000 x 60000", station::PngClaimingSize(60000, 60000), DecodeError::TooLarge},
      {"png claiming 1 x 8193", station::PngClaimingSize(1, 8193), DecodeError::TooLarge},
      {"gif cut in half", Half(ReadFixture("images/cover.gif")), DecodeError::Corrupt},
      // Formats Qt would read by content but a cover has no business being:
      // SVG can name local files and URLs; the text formats are no covers.
      {"svg naming a local file",
       station::SvgReferencing(station::FixtureDirectory() + "/covers/cover-b.png"),
       DecodeError::UnknownType},
      {"svg with a leading blank line", station::SvgReferencing("cover-b.png").insert(0, 1, '\n'),
       DecodeError::UnknownType},
      {"xpm", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n",
       DecodeError::UnknownType},
      {"ppm", "P3\n1 1\n255\n255 0 0\n", DecodeError::UnknownType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage image = DecodeImage(c.bytes);
    EXPECT_EQ(image.error, c.error) << ToString(image.error);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
    if (image.pixels.size() != static_cast<std::size_t>(c.width) * c.height) continue;
    for (const Sample& s : c.samples) {
      std::uint32_t got = image.pixels[static_cast<std::size_t>(s.y) * c.width + s.x];
      for (int shift : {24, 16, 8, 0}) {
        EXPECT_NEAR(Channel(got, shift), Channel(s.argb, shift), c.tolerance)
            << std::hex << "pixel " << std::dec << s.x << "," << s.y << " got " << std::hex << got
            << " want " << s.argb;
      }
    }
  }
}

// The largest allowed side decodes; a size within the limit that the data
// does not fill is damage, not a grey picture.
TEST(DecodeImage, LargestAllowedSideDecodesAndAnUnfilledClaimIsCorrupt) {
  QImage wide(kMaxImageSide, 2, QImage::Format_RGB32);
  wide.fill(QColor(0x10, 0x80, 0xF0));
  for (const char* format : {"JPG", "PNG"}) {
    SCOPED_TRACE(format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buffer, format, 95));
    DecodedImage image = DecodeImage(std::string_view(bytes.constData(), bytes.size()));
    ASSERT_EQ(image.error, DecodeError::None);
    EXPECT_EQ(image.width, kMaxImageSide);
    EXPECT_EQ(image.height, 2);
    EXPECT_NEAR(Channel(image.pixels.back(), 0), 0xF0, 3);
  }
  std::string jpeg = ReadFixture("covers/cover-a.jpg");
  DecodedImage fake = DecodeImage(station::JpegClaimingSize(jpeg, kMaxImageSide, 8));
  EXPECT_EQ(fake.error, DecodeError::Corrupt);
  EXPECT_TRUE(fake.pixels.empty());
}

std::string Encoded(const QImage& image, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(95);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes.toStdString();
}

// Red, green, blue and white quarters.
QImage Quarters(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      image.setPixel(
          x, y, !bottom ? (right ? 0xFF00C000 : 0xFFC00000) : (right ? 0xFFFFFFFF : 0xFF0000C0));
    }
  return image;
}

QImage Pixels(int width, int height, std::vector<QRgb> argb) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int i = 0; i < width * height; ++i) image.setPixel(i % width, i / width, argb[i]);
  return image;
}

struct FitCase {
  const char* name;
  std::string bytes;
  ImageFit fit;
  int width, height;
  std::vector<Sample> samples;
  int tolerance = 2;
};

// A picture comes out at most the fit's size on each side, never larger than
// it is, each pixel the average of what it covers (alpha-weighted).
TEST(DecodeImage, DecodesStraightToTheFit) {
  const QImage quarters = Quarters(2000, 1000);
  const std::vector<Sample> quarterSamples = {
      {5, 5, 0xFFC00000}, {114, 5, 0xFF00C000}, {5, 114, 0xFF0000C0}, {114, 114, 0xFFFFFFFF}};
  const std::string big = station::LargeJpeg(kMaxImageSide);
  const FitCase cases[] = {
      {"jpeg 2000 x 1000 into 120 x 120",
       Encoded(quarters, "JPG"),
       {120, 120},
       120,
       120,
       quarterSamples,
       6},
      {"png 2000 x 1000 into 120 x 120",
       Encoded(quarters, "PNG"),
       {120, 120},
       120,
       120,
       quarterSamples},
      {"progressive jpeg 2000 x 1000 into 120 x 120",
       Encoded(quarters, "JPG", true),
       {120, 120},
       120,
       120,
       quarterSamples,
       6},
      {"bmp 2000 x 1000 into 120 x 120",
       Encoded(quarters, "BMP"),
       {120, 120},
       120,
       120,
       quarterSamples},
      // Grey 128 with a square of 192 in the top-left quarter.
      {"jpeg 8192 x 8192 into 240 x 240",
       big,
       {240, 240},
       240,
       240,
       {{10, 10, 0xFFC0C0C0}, {200, 10, 0xFF808080}, {10, 200, 0xFF808080}},
       1},
      {"a side smaller than the fit keeps its size",
       Encoded(quarters, "PNG"),
       {120, 4000},
       120,
       1000,
       {{5, 5, 0xFFC00000}, {114, 994, 0xFFFFFFFF}}},
      {"smaller than the fit: unchanged",
       ReadFixture("covers/cover-b.png"),
       {240, 240},
       120,
       120,
       {{1, 1, 0xFFFFD000}, {100, 100, 0xFF20A040}},
       0},
      {"grey halves average to the middle",
       Encoded(Pixels(4, 1, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}), "PNG"),
       {1, 1},
       1,
       1,
       {{0, 0, 0xFF808080}},
       1},
      {"two pixels into one column, then rows",
       Encoded(Pixels(2, 2, {0xFF000000, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF}), "PNG"),
       {1, 2},
       1,
       2,
       {{0, 0, 0xFF800000}, {0, 1, 0xFF8080FF}},
       1},
      // A transparent pixel lends no colour: half-covered red, not brown.
      {"alpha-weighted",
       Encoded(Pixels(2, 1, {0xFFFF0000, 0x0000FF00}), "PNG"),
       {1, 1},
       1,
       1,
       {{0, 0, 0x80FF0000}},
       1},
      {"all transparent", station::PngBomb(64), {8, 8}, 8, 8, {{3, 3, 0x00000000}}, 0},
      {"gif through Qt", ReadFixture("images/cover.gif"), {4, 4}, 4, 4, {{3, 3, 0xFFFF0000}}, 0},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage image = DecodeImage(c.bytes, c.fit);
    ASSERT_EQ(image.error, DecodeError::None) << ToString(image.error);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
    for (const Sample& s : c.samples) {
      std::uint32_t got = image.pixels[static_cast<std::size_t>(s.y) * image.width + s.x];
      for (int shift : {24, 16, 8, 0}) {
        EXPECT_NEAR(Channel(got, shift), Channel(s.argb, shift), c.tolerance)
            << "pixel " << s.x << "," << s.y << " got " << std::hex << got << " want " << s.argb;
      }
    }
  }
}

struct WorkCase {
  const char* name;
  std::string bytes;
  DecodeLimits limits;
  DecodeError error;
  DecodeError orError = DecodeError::None;  // a slower machine may meet another bound first
};

DecodeLimits Limits(int scans, int budgetMs, std::size_t jpegMemory = std::size_t{64} << 20) {
  DecodeLimits limits;
  limits.maxJpegScans = scans;
  limits.timeBudget = std::chrono::milliseconds(budgetMs);
  limits.maxJpegMemory = jpegMemory;
  return limits;
}

// Pictures that cost far more work or memory than their bytes suggest are
// refused by the bound meant for them, each long before they would finish
// (about 5.6 ms a scan at 8192 x 8192: 20,000 scans would take two minutes).
TEST(DecodeImage, RefusesPicturesThatCostTooMuch) {
  const std::string bomb4096 = station::ScanBombJpeg(4096, 20000);
  const std::string bomb8192 = station::ScanBombJpeg(8192, 20000);
  const std::string pngBomb = station::PngBomb(kMaxImageSide);
  const DecodeLimits defaults;
  const WorkCase cases[] = {
      {"scans over the cap, time to spare", bomb4096, Limits(64, 60000), DecodeError::TooManyScans},
      {"scans under any cap, time runs out", bomb4096, Limits(1 << 30, 100), DecodeError::TooSlow},
      {"8192 x 8192 progressive: whole-image buffers over the cap", bomb8192,
       Limits(1 << 30, 60000), DecodeError::TooLarge},
      {"scan bomb, program's limits", bomb4096, defaults, DecodeError::TooManyScans,
       DecodeError::TooSlow},
      {"8192 scan bomb, program's limits", bomb8192, defaults, DecodeError::TooLarge},
      {"png bomb, time runs out", pngBomb, Limits(64, 20), DecodeError::TooSlow},
      {"interlaced png over its size cap", ReadFixture("images/interlaced.png"),
       [] {
         DecodeLimits l;
         l.maxInterlacedPngPixels = 100;
         return l;
       }(),
       DecodeError::TooLarge},
      {"bmp over Qt's pixel cap", Encoded(Quarters(2049, 2048), "BMP"), defaults,
       DecodeError::TooLarge},
  };
  for (const WorkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    DecodedImage image = DecodeImage(c.bytes, {120, 120}, c.limits);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_TRUE(image.error == c.error || image.error == c.orError) << ToString(image.error);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
    // The user's click waits for this (wall time, on a shared machine); the
    // bounds themselves count processor time and are far below.
    EXPECT_LT(ms, 1500);
  }
}

// Within the bounds, the same kinds of picture decode: a scan count an
// encoder writes, an 8192 x 8192 baseline JPEG, the PNG bomb given the time.
TEST(DecodeImage, LegitimateLargePicturesStillDecode) {
  const std::string tenScans = station::ScanBombJpeg(512, 10);
  DecodedImage few = DecodeImage(tenScans, {120, 120});
  // Its scans are empty: libjpeg pads them, which the decoder calls damage.
  EXPECT_EQ(few.error, DecodeError::Corrupt);
  DecodedImage progressive = DecodeImage(Encoded(Quarters(1000, 1000), "JPG", true), {120, 120});
  EXPECT_EQ(progressive.error, DecodeError::None);
  DecodedImage big = DecodeImage(station::LargeJpeg(kMaxImageSide), {120, 120});
  EXPECT_EQ(big.error, DecodeError::None);
  DecodedImage png = DecodeImage(station::PngBomb(kMaxImageSide), {120, 120}, Limits(64, 60000));
  ASSERT_EQ(png.error, DecodeError::None);
  EXPECT_EQ(png.width, 120);
  EXPECT_EQ(png.pixels[60 * 120 + 60], 0u);
}

}  // namespace
}  // namespace orvane
