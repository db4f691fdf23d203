#include "platform/formats/decode_image_parts.h"

// jpeglib.h uses size_t and FILE without including their headers.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// clang-format off
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace orvane::decoding {
namespace {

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

}  // namespace

// The part of the JPEG decoder that runs under setjmp. Everything that must
// survive a longjmp lives in `out`, `row` and `scaler`, owned by the caller.
[[gnu::noinline]] void RunJpeg(jpeg_decompress_struct& cinfo, JpegContext& context, ImageFit fit,
                               DecodedImage& out, std::vector<unsigned char>& row,
                               std::unique_ptr<RowScaler>& scaler) {
  jpeg_read_header(&cinfo, TRUE);
  if (SideTooLarge(cinfo.image_width, cinfo.image_height)) {
    context.failure = DecodeError::TooLarge;
    std::longjmp(context.jump, 1);
  }
  int wantWidth = 0, wantHeight = 0;
  FitSize(fit, static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), wantWidth,
          wantHeight);
  cinfo.scale_num = 1;
  cinfo.scale_denom = JpegDenominator(cinfo.image_width, cinfo.image_height, wantWidth, wantHeight);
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
                    Clock::time_point deadline, DecodedImage& out, std::vector<unsigned char>& row,
                    std::unique_ptr<RowScaler>& scaler) {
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

}  // namespace orvane::decoding
