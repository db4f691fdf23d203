// Floor (d): the least the playing indicator can cost. A bare X client (xcb,
// no toolkit) with a window of the main window's size and, in it, a 20 x 20
// picture animated as the program animates its indicator on X11
// (platform/toolkit/x11_frames, qt_picture_box):
//   - 103 frames uploaded once as server-side pixmaps;
//   - a frame shown by making it the child window's background and clearing
//     the window: two requests written in one go, no reply waited for;
//   - woken on the program's grid: every 100 ms and 33 and 67 ms after, the
//     frame shown being the one the elapsed time asks for at 35 ms a frame
//     (nothing is sent when that frame is already shown).
// bench/playback.sh runs it beside bare mpv: mpv + this floor is what playing
// with the indicator would cost with nothing else of the program.
//
//   floor_indicator [SECONDS]     runs SECONDS (default: until ended)
#define _GNU_SOURCE
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

enum { kFrames = 103, kFrameMs = 35, kSide = 20, kGridMs = 100 };
static const int kBetweenMs[] = {33, 67};  // the grid points between, from the last

static int64_t NowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void SleepUntil(int64_t ns) {
  struct timespec t = {ns / 1000000000, ns % 1000000000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {
  }
}

// Four bars in the accent colours over white, their heights a loop of
// sines as in the program's frames (drawn without smoothing: only the
// upload, once, depends on it).
static void DrawFrame(uint32_t* pixels, int frame) {
  static const int cycles[4] = {2, 3, 1, 2};
  static const double phase[4] = {0.0, 1.9, 0.8, 3.6};
  for (int i = 0; i < kSide * kSide; ++i) pixels[i] = 0xffffff;
  const double t = (double)frame / kFrames;
  for (int b = 0; b < 4; ++b) {
    const double wave = 0.5 + 0.5 * sin(2 * M_PI * cycles[b] * t + phase[b]);
    const int h = (int)lround(4.0 + 11.0 * wave);
    const uint32_t colour = b % 2 == 0 ? 0x1ad598 : 0x14b884;
    for (int y = 17 - h; y < 17; ++y)
      for (int x = 3 + 4 * b; x < 3 + 4 * b + 3; ++x) pixels[y * kSide + x] = colour;
  }
}

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 0;
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "floor_indicator: no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t top = xcb_generate_id(c);
  const uint32_t top_values[] = {screen->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, top, screen->root, 470, 264, 426, 212, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                    top_values);
  static const char title[] = "OrvaneFloorD";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof title - 1, title);

  xcb_pixmap_t pixmaps[kFrames];
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, top, 0, NULL);
  uint32_t pixels[kSide * kSide];
  for (int f = 0; f < kFrames; ++f) {
    DrawFrame(pixels, f);
    pixmaps[f] = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmaps[f], top, kSide, kSide);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmaps[f], gc, kSide, kSide, 0, 0, 0,
                  screen->root_depth, sizeof pixels, (const uint8_t*)pixels);
  }
  xcb_free_gc(c, gc);
  // Where the program's indicator sits in its window; no events selected.
  const xcb_window_t box = xcb_generate_id(c);
  const uint32_t box_values[] = {pixmaps[0]};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, box, top, 16, 16, kSide, kSide, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP,
                    box_values);
  xcb_map_window(c, box);
  xcb_map_window(c, top);
  xcb_flush(c);

  const int64_t start = NowNs();
  const int64_t end = seconds > 0 ? start + (int64_t)(seconds * 1e9) : INT64_MAX;
  int shown = 0;
  for (int64_t grid = start;; grid += (int64_t)kGridMs * 1000000) {
    for (int point = 0; point < 3; ++point) {
      const int64_t at = grid + (point == 0 ? 0 : (int64_t)kBetweenMs[point - 1] * 1000000);
      if (at >= end) {
        xcb_disconnect(c);
        return 0;
      }
      SleepUntil(at);
      const int frame = (int)(((NowNs() - start) / 1000000 / kFrameMs) % kFrames);
      if (frame == shown) continue;
      shown = frame;
      const uint32_t values[] = {pixmaps[frame]};
      xcb_change_window_attributes(c, box, XCB_CW_BACK_PIXMAP, values);
      xcb_clear_area(c, 0, box, 0, 0, 0, 0);
      xcb_flush(c);
      if (xcb_connection_has_error(c)) return 1;
    }
  }
}
