#pragma once
// An animation shown by the X server: every frame uploaded once as a pixmap
// on a connection of our own, shown in a small child window of the top-level
// window by making it that window's background. A frame is then three
// requests written in one go and no reply waited for, where a repaint
// through the toolkit would paint, flush and wait for the server to be done
// with the shared image before the next frame.
//
// Clicks on the child pass on to the window below it, as they would on the
// toolkit's own drawing. Only on the xcb platform; Open answers null elsewhere.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace orvane {

class X11Frames {
 public:
  // A child of the X window `parent` at `place` (the parent's pixels),
  // unmapped, with `frames` (each the size of `place`) uploaded. Null when
  // there is no X display or the parent's pixels are not 32 bits.
  static std::unique_ptr<X11Frames> Open(std::uintptr_t parent, const QRect& place,
                                         const std::vector<QImage>& frames);
  ~X11Frames();
  X11Frames(const X11Frames&) = delete;
  X11Frames& operator=(const X11Frames&) = delete;

  void ShowFrame(int frame);
  void SetMapped(bool mapped);
  void Move(const QRect& place);
  std::uintptr_t Parent() const { return parent_; }
  std::uint32_t Window() const { return window_; }
  int FrameCount() const { return static_cast<int>(pixmaps_.size()); }

 private:
  X11Frames() = default;

  xcb_connection_t* connection_ = nullptr;
  std::uintptr_t parent_ = 0;
  std::uint32_t window_ = 0;
  std::vector<std::uint32_t> pixmaps_;
  QRect place_;
  bool mapped_ = false;
};

}  // namespace orvane
