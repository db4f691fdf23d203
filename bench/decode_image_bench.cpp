// Cover decoding as the program does it, straight to the 120 x 120 cover box:
// the station's 120 x 120 covers, 600 x 600 covers made with Qt, a real
// 8192 x 8192 JPEG and PNG, and the refusals: headers claiming 60000 x 60000,
// a progressive JPEG of 20,000 empty scans (at 8192 and at 4096 pixels), the
// PNG bomb under the time budget. The full-size decodes (no fit) show what
// the box saves.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <chrono>
#include <string>

#include "platform/formats/decode_image.h"
#include "station/station_faults.h"
#include "station/station_fixtures.h"

namespace {

std::string Encoded(int side, const char* format) {
  QImage image(side, side, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, side, side);
  gradient.setColorAt(0, QColor(0xC0, 0x30, 0x20));
  gradient.setColorAt(1, QColor(0x20, 0x40, 0xC0));
  painter.fillRect(image.rect(), gradient);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 90);
  return bytes.toStdString();
}

constexpr orvane::ImageFit kCoverBox{120, 120};

void Decode(benchmark::State& state, const std::string& bytes, orvane::ImageFit fit = kCoverBox,
            const orvane::DecodeLimits& limits = {}, bool refused = false) {
  for (auto _ : state) {
    orvane::DecodedImage image = orvane::DecodeImage(bytes, fit, limits);
    benchmark::DoNotOptimize(image.pixels.data());
    if (image.ok() == refused) state.SkipWithError(orvane::ToString(image.error));
  }
}

orvane::DecodeLimits Unbounded() {
  orvane::DecodeLimits limits;
  limits.timeBudget = std::chrono::minutes(10);
  return limits;
}

void BM_DecodeCoverJpeg120(benchmark::State& state) {
  Decode(state, orvane::station::ReadFixture("covers/cover-c.jpg"));
}
void BM_DecodeCoverPng120(benchmark::State& state) {
  Decode(state, orvane::station::ReadFixture("covers/cover-b.png"));
}
void BM_DecodeJpeg600(benchmark::State& state) {
  Decode(state, Encoded(600, "JPG"));
}
void BM_DecodePng600(benchmark::State& state) {
  Decode(state, Encoded(600, "PNG"));
}
void BM_DecodeJpeg600FullSize(benchmark::State& state) {
  Decode(state, Encoded(600, "JPG"), {});
}
void BM_DecodeJpeg8192(benchmark::State& state) {
  Decode(state, orvane::station::LargeJpeg(8192));
}
void BM_DecodePng8192Unbounded(benchmark::State& state) {
  Decode(state, orvane::station::PngBomb(8192), kCoverBox, Unbounded());
}
void BM_RefuseJpeg60000(benchmark::State& state) {
  Decode(state,
         orvane::station::JpegClaimingSize(orvane::station::ReadFixture("covers/cover-a.jpg"),
                                           60000, 60000),
         kCoverBox, {}, true);
}
void BM_RefusePng60000(benchmark::State& state) {
  Decode(state, orvane::station::PngClaimingSize(60000, 60000), kCoverBox, {}, true);
}
void BM_RefuseScanBomb8192(benchmark::State& state) {
  Decode(state, orvane::station::ScanBombJpeg(8192, 20000), kCoverBox, {}, true);
}
void BM_RefuseScanBomb4096(benchmark::State& state) {
  Decode(state, orvane::station::ScanBombJpeg(4096, 20000), kCoverBox, {}, true);
}
void BM_RefusePngBomb(benchmark::State& state) {
  Decode(state, orvane::station::PngBomb(8192), kCoverBox, {}, true);
}

BENCHMARK(BM_DecodeCoverJpeg120);
BENCHMARK(BM_DecodeCoverPng120);
BENCHMARK(BM_DecodeJpeg600);
BENCHMARK(BM_DecodePng600);
BENCHMARK(BM_DecodeJpeg600FullSize);
BENCHMARK(BM_DecodeJpeg8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng8192Unbounded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseJpeg60000);
BENCHMARK(BM_RefusePng60000);
BENCHMARK(BM_RefuseScanBomb8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseScanBomb4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusePngBomb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
