#include "platform/toolkit/x11_frames.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace orvane {

std::unique_ptr<X11Frames> X11Frames::Open(std::uintptr_t parent, const QRect& place,
                                           const std::vector<QImage>& frames) {
  if (parent == 0 || place.isEmpty() || frames.empty()) return nullptr;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (c == nullptr || xcb_connection_has_error(c) != 0) {
    if (c != nullptr) xcb_disconnect(c);
    return nullptr;
  }
  const auto id = static_cast<xcb_window_t>(parent);
  // One question at the start: the parent's depth, which the pixmaps share.
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  const int depth = geometry != nullptr ? geometry->depth : 0;
  std::free(geometry);
  // The frames go up as they are in memory: 32 bits a pixel, low byte
  // first, rows without padding beyond that. A server that wants anything
  // else, or frames too large for one request, is left to the toolkit.
  bool fits = (depth == 24 || depth == 32) &&
              xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
              place.width() <= 256 && place.height() <= 256;
  bool thirtyTwo = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem > 0;
       xcb_format_next(&f)) {
    if (f.data->depth == depth) thirtyTwo = f.data->bits_per_pixel == 32;
  }
  if (!fits || !thirtyTwo) {
    xcb_disconnect(c);
    return nullptr;
  }
  std::unique_ptr<X11Frames> self(new X11Frames);
  self->connection_ = c;
  self->parent_ = parent;
  self->place_ = place;

  // Every frame now; the server keeps them (a few hundred KB of its memory).
  xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, id, 0, nullptr);
  for (const QImage& frame : frames) {
    const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, static_cast<std::uint8_t>(depth), pixmap, id,
                      static_cast<std::uint16_t>(pixels.width()),
                      static_cast<std::uint16_t>(pixels.height()));
    // RGB32 rows are the server's ZPixmap rows at 32 bits a pixel.
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                  static_cast<std::uint16_t>(pixels.width()),
                  static_cast<std::uint16_t>(pixels.height()), 0, 0, 0,
                  static_cast<std::uint8_t>(depth), static_cast<std::uint32_t>(pixels.sizeInBytes()),
                  pixels.constBits());
    self->pixmaps_.push_back(pixmap);
  }
  xcb_free_gc(c, gc);

  self->window_ = xcb_generate_id(c);
  // The first frame as background from the start; no events selected, so
  // pointer events go on to the toolkit's window beneath.
  const std::uint32_t values[] = {self->pixmaps_.front()};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, self->window_, id,
                    static_cast<std::int16_t>(place.x()), static_cast<std::int16_t>(place.y()),
                    static_cast<std::uint16_t>(place.width()),
                    static_cast<std::uint16_t>(place.height()), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP,
                    values);
  // Errors (a parent gone meanwhile) come back as events on this connection,
  // which nothing reads: a lost frame is all they could mean.
  xcb_flush(c);
  return self;
}

X11Frames::~X11Frames() {
  if (connection_ == nullptr) return;
  // Closing the connection frees the window and the pixmaps with it.
  xcb_disconnect(connection_);
}

void X11Frames::ShowFrame(int frame) {
  if (pixmaps_.empty()) return;
  const std::uint32_t values[] = {
      pixmaps_[static_cast<std::size_t>(frame) % pixmaps_.size()]};
  xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, values);
  if (mapped_) xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
  xcb_flush(connection_);
}

void X11Frames::SetMapped(bool mapped) {
  if (mapped == mapped_) return;
  mapped_ = mapped;
  if (mapped) {
    xcb_map_window(connection_, window_);
  } else {
    xcb_unmap_window(connection_, window_);
  }
  xcb_flush(connection_);
}

void X11Frames::Move(const QRect& place) {
  if (place == place_) return;
  place_ = place;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(place.x()),
                                  static_cast<std::uint32_t>(place.y()),
                                  static_cast<std::uint32_t>(place.width()),
                                  static_cast<std::uint32_t>(place.height())};
  xcb_configure_window(connection_, window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(connection_);
}

}  // namespace orvane
