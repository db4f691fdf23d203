#pragma once
// The overlay's lock and its menus. Locked, the overlay lets every click
// through to what lies below it and cannot be moved; so it cannot be unlocked
// from its own menu, which a right-click on its line opens while it is
// unlocked. The tray's menu and the main window's right-click menu carry the
// lock's item too (AddLockItem), and the settings file keeps it.

#include <QPoint>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace orvane {

class LyricsWindow;

inline constexpr char kLockItemText[] = "锁定桌面歌词";
inline constexpr char kUnlockItemText[] = "解锁桌面歌词";

// Locks or unlocks the overlay window itself (a window property, read on
// every event, and the window system's input shape emptied or given back).
void LockOverlayWindow(QWidget* window, bool locked);
bool OverlayWindowLocked(const QWidget* window);

// Opens the overlay's menu at `at` (screen coordinates) and returns at once.
void PopUpOverlayMenu(QWidget* window, QPoint at);

// Items the application adds below the lock in the overlay's menu, each time
// it opens; none by default.
void SetOverlayMenuItems(std::function<void(QMenu&)> addItems);

// Adds the lock's item to a menu: it reads 锁定桌面歌词 or 解锁桌面歌词 as the
// overlay stands when the menu opens, and locks or unlocks it once the menu
// has closed. The overlay must outlive the menu.
QAction* AddLockItem(QMenu* menu, LyricsWindow* overlay);

}  // namespace orvane
