#include "overlay/overlay_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "overlay/lyrics_window.h"

namespace orvane {
namespace {

std::function<void(QMenu&)>& ExtraItems() {
  static std::function<void(QMenu&)> items;
  return items;
}

}  // namespace

void LockOverlayWindow(QWidget* window, bool locked) {
  if (window == nullptr) return;
  window->setProperty(kPropLocked, locked ? 1 : 0);
  Qt::WindowFlags flags = window->windowFlags();
  flags.setFlag(Qt::WindowTransparentForInput, locked);
  // setWindowFlags would hide the window; change the flag in place instead.
  // On X11 Qt empties the window's input shape (and gives the whole window
  // back, which the line's bounding shape still cuts down to the line).
  window->overrideWindowFlags(flags);
  if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
}

bool OverlayWindowLocked(const QWidget* window) {
  return window != nullptr && window->property(kPropLocked).toLongLong() != 0;
}

void PopUpOverlayMenu(QWidget* window, QPoint at) {
  auto* menu = new QMenu(window);
  menu->setObjectName(QStringLiteral("overlayMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> target(window);
  // Queued: the menu is gone before the window changes under it.
  QObject::connect(
      menu->addAction(QString::fromUtf8(kLockItemText)), &QAction::triggered, window,
      [target] { LockOverlayWindow(target.data(), true); }, Qt::QueuedConnection);
  if (ExtraItems()) {
    menu->addSeparator();
    ExtraItems()(*menu);
  }
  menu->popup(at);
}

void SetOverlayMenuItems(std::function<void(QMenu&)> addItems) {
  ExtraItems() = std::move(addItems);
}

QAction* AddLockItem(QMenu* menu, LyricsWindow* overlay) {
  QAction* item = menu->addAction(QString::fromUtf8(kLockItemText));
  auto update = [item, overlay] {
    item->setText(QString::fromUtf8(overlay->IsLocked() ? kUnlockItemText : kLockItemText));
    item->setEnabled(overlay->IsCreated());
  };
  update();
  QObject::connect(menu, &QMenu::aboutToShow, item, update);
  QObject::connect(
      item, &QAction::triggered, item, [overlay] { overlay->SetLocked(!overlay->IsLocked()); },
      Qt::QueuedConnection);
  return item;
}

}  // namespace orvane
