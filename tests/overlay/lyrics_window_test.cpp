// The overlay's window: where Create puts it, its procedure (drag, close
// refusal, session end), moving, queries, copies and the input mask.
#include "overlay/lyrics_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWindow>
#include <vector>

#include "overlay/layered_surface.h"
#include "overlay/overlay_menu.h"
#include "overlay/overlay_window_proc.h"

namespace orvane {
namespace {

class LyricsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterLyricsWindowClass(); }
  void TearDown() override {
    OverrideWorkArea(std::nullopt);
    SetSystemMoveStarter(nullptr);
    SetSystemMoveCanceller(nullptr);
    overlay.Destroy();
  }
  LyricsWindow overlay;
};

TEST_F(LyricsWindowTest, CreateFillsTheBottomOfTheWorkArea) {
  OverrideWorkArea(WorkArea{0, 0, 1366, 728});
  ASSERT_TRUE(overlay.Create());
  EXPECT_EQ(overlay.GetLeft(), 0);
  EXPECT_EQ(overlay.GetTop(), 578);
  EXPECT_EQ(overlay.GetWidth(), 1366);
  EXPECT_EQ(overlay.GetHeight(), 150);
  EXPECT_EQ(overlay.DrawingWidth(), 1366);
  QWidget* window = overlay.GetHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvane 桌面歌词"));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  // A click on the line must not take the keyboard from the application in use.
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(window->property(kPropHitMove).toInt(), 1);
  EXPECT_FALSE(overlay.IsLocked());
}

TEST_F(LyricsWindowTest, CreateOnTheRealScreenUsesItsAvailableGeometry) {
  ASSERT_TRUE(overlay.Create(400));
  EXPECT_EQ(overlay.GetLeft(), (1366 - 400) / 2);
  EXPECT_EQ(overlay.GetTop(), 768 - 150);
}

TEST_F(LyricsWindowTest, AWindowWiderThanTheWorkAreaTruncatesTowardZero) {
  OverrideWorkArea(WorkArea{0, 0, 1366, 728});
  struct Case {
    int width;
    int left;
  };
  for (const Case c : {Case{1367, 0}, Case{1369, -1}, Case{1368, -1}}) {
    LyricsWindow wide;
    ASSERT_TRUE(wide.Create(c.width, 100));
    EXPECT_EQ(wide.GetLeft(), c.left) << "width " << c.width;
    EXPECT_EQ(wide.GetTop(), 628);
    wide.Destroy();
  }
}

TEST_F(LyricsWindowTest, ASecondCreateAnswersFalseAndChangesNothing) {
  ASSERT_TRUE(overlay.Create(600, 120));
  overlay.MoveResize(10, 20);
  overlay.Hide();
  QWidget* window = overlay.GetHandle();
  EXPECT_FALSE(overlay.Create());
  EXPECT_EQ(overlay.GetHandle(), window);
  EXPECT_EQ(overlay.GetLeft(), 10);
  EXPECT_EQ(overlay.GetTop(), 20);
  EXPECT_EQ(overlay.GetWidth(), 600);
  EXPECT_EQ(overlay.DrawingHeight(), 120);
  EXPECT_FALSE(overlay.IsShown());
}

TEST_F(LyricsWindowTest, ShowAndHideDoNotRender) {
  ASSERT_TRUE(overlay.Create(300, 100));
  overlay.Hide();
  EXPECT_FALSE(overlay.IsShown());
  overlay.Show();
  EXPECT_TRUE(overlay.IsShown());
  EXPECT_TRUE(overlay.Picture().isNull());
}

// With the desktop lyrics off the window is never mapped, so it can take no
// click and no focus on any window manager, and its surface is not made:
// the lines drawn meanwhile reach it, shape and all, when it is shown.
TEST_F(LyricsWindowTest, AHiddenWindowIsNotMappedAndShowsItsLineOnceShown) {
  ASSERT_TRUE(overlay.Create(600, 150));
  QWidget* window = overlay.GetHandle();
  overlay.SetDragMove(true);
  overlay.SetNoClose(true);
  overlay.Hide();
  overlay.SetFont("DejaVu Sans Mono", 60);
  overlay.SetText("██");
  EXPECT_FALSE(overlay.IsShown());
  EXPECT_FALSE(window->testAttribute(Qt::WA_WState_Created)) << "no native window yet";
  EXPECT_FALSE(window->testAttribute(Qt::WA_Mapped));
  EXPECT_TRUE(LayeredSurface::Of(window)->Picture().isNull()) << "nothing pushed while hidden";
  ASSERT_GT(qAlpha(overlay.Picture().pixel(300, 75)), 0) << "the line itself is drawn";

  overlay.Show();
  EXPECT_TRUE(overlay.IsShown());
  EXPECT_EQ(LayeredSurface::Of(window)->Picture(), overlay.Picture());
  EXPECT_TRUE(window->windowHandle()->mask().contains(QPoint(300, 75)));
  EXPECT_FALSE(window->windowHandle()->mask().contains(QPoint(2, 2)));

  // Hidden again: lines go on being drawn, and the next Show brings the last.
  overlay.Hide();
  const std::uint64_t shown = LayeredSurface::Of(window)->LastPush();
  overlay.SetText("█");
  EXPECT_EQ(LayeredSurface::Of(window)->LastPush(), shown);
  overlay.Show();
  EXPECT_EQ(LayeredSurface::Of(window)->Picture(), overlay.Picture());
  // Shown, the same line again is still what the window shows.
  const std::uint64_t last = LayeredSurface::Of(window)->LastPush();
  overlay.SetText("█");
  EXPECT_EQ(LayeredSurface::Of(window)->LastPush(), last);
}

// The start sets the welcome line on the hidden window: it is drawn when the
// window is first shown, in the look it has then, and not before.
TEST_F(LyricsWindowTest, ALineSetWhileHiddenIsDrawnWhenShown) {
  struct CountingWindow : LyricsWindow {
    int drawn = 0;
    void PaintText(QPainter& painter) override {
      ++drawn;
      LyricsWindow::PaintText(painter);
    }
  } counting;
  ASSERT_TRUE(counting.Create(600, 150));
  counting.Hide();
  counting.SetText("欢迎");
  counting.SetFont("DejaVu Sans Mono", 60);
  counting.Render();
  EXPECT_EQ(counting.drawn, 0);
  counting.Show();
  EXPECT_EQ(counting.drawn, 1);
  EXPECT_EQ(LayeredSurface::Of(counting.GetHandle())->Picture(), counting.Picture());
  EXPECT_EQ(counting.Font()->family(), "DejaVu Sans Mono");
  counting.Hide();
  counting.Show();  // nothing new to draw
  EXPECT_EQ(counting.drawn, 1);
  counting.Destroy();
}

TEST_F(LyricsWindowTest, MoveResizeKeepsWhatIsNotGiven) {
  ASSERT_TRUE(overlay.Create(500, 100));
  overlay.MoveResize(30, 40, 200, 80);
  overlay.MoveResize(70);
  EXPECT_EQ(overlay.GetLeft(), 70);
  EXPECT_EQ(overlay.GetTop(), 40);
  EXPECT_EQ(overlay.GetWidth(), 200);
  EXPECT_EQ(overlay.GetHeight(), 80);
  overlay.MoveResize();
  EXPECT_EQ(overlay.GetHandle()->geometry(), QRect(70, 40, 200, 80));
  overlay.MoveResize(std::nullopt, std::nullopt, std::nullopt, 60);
  EXPECT_EQ(overlay.GetHandle()->geometry(), QRect(70, 40, 200, 60));
  // The drawing keeps the size Create gave it.
  overlay.SetText("歌");
  EXPECT_EQ(overlay.Picture().size(), QSize(500, 100));
}

TEST_F(LyricsWindowTest, WithoutAWindowEverythingIsQuiet) {
  ASSERT_TRUE(overlay.Create(300, 100));
  overlay.Destroy();
  EXPECT_FALSE(overlay.IsCreated());
  EXPECT_EQ(overlay.GetHandle(), nullptr);
  EXPECT_EQ(overlay.GetWidth(), 0);
  EXPECT_EQ(overlay.GetHeight(), 0);
  EXPECT_EQ(overlay.GetLeft(), 0);
  EXPECT_EQ(overlay.GetTop(), 0);
  overlay.Show();
  overlay.MoveResize(1, 2, 3, 4);
  overlay.SetDragMove(false);
  overlay.SetNoClose(true);
  overlay.SetTopmost(false);
  overlay.SetText("还在");
  EXPECT_EQ(overlay.TextUtf8(), "还在");
  EXPECT_FALSE(overlay.IsShown());
  // A new window may be made; the look of the first stays.
  overlay.SetFont("DejaVu Sans", 30);
  ASSERT_TRUE(overlay.Create(300, 100));
  EXPECT_EQ(overlay.Font()->family(), "DejaVu Sans");
  EXPECT_EQ(overlay.GetHandle()->property(kPropNoClose).toInt(), 0);
}

TEST_F(LyricsWindowTest, CloseIsRefusedUntilTheSessionEnds) {
  ASSERT_TRUE(overlay.Create(300, 100));
  overlay.SetNoClose(true);
  overlay.Show();
  QWidget* window = overlay.GetHandle();
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());

  QEvent query_end_session(QueryEndSessionEventType());
  QCoreApplication::sendEvent(window, &query_end_session);
  EXPECT_EQ(window->property(kPropNoClose).toInt(), 0);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(overlay.IsCreated());
  EXPECT_EQ(overlay.GetHandle(), nullptr);
}

TEST_F(LyricsWindowTest, EndDesktopSessionReachesEveryOverlay) {
  LyricsWindow other;
  ASSERT_TRUE(overlay.Create(300, 100));
  ASSERT_TRUE(other.Create(300, 100));
  overlay.SetNoClose(true);
  other.SetNoClose(true);
  EndDesktopSession();
  EXPECT_TRUE(overlay.GetHandle()->close());
  EXPECT_TRUE(other.GetHandle()->close());
  other.Destroy();
}

TEST_F(LyricsWindowTest, CloseWithoutRefusalIsHonoured) {
  ASSERT_TRUE(overlay.Create(300, 100));
  overlay.SetNoClose(true);
  overlay.SetNoClose(false);
  EXPECT_TRUE(overlay.GetHandle()->close());
}

QWidget* g_moved = nullptr;
int g_moves = 0;
bool g_moveStarts = true;  // what the window system answers
bool RecordMove(QWidget* window) {
  g_moved = window;
  ++g_moves;
  return g_moveStarts;
}
int g_cancels = 0;
void RecordCancel(QWidget*) {
  ++g_cancels;
}

// Sees the presses that reach the window itself.
class PressCounter : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(LyricsWindowTest, ALeftPressHandsTheMoveToTheWindowSystem) {
  SetSystemMoveStarter(&RecordMove);
  g_moves = 0;
  auto* window = new PressCounter;
  ASSERT_TRUE(overlay.Attach(window));
  overlay.SetDragMove(true);
  auto press = [&](Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
  };
  press(Qt::LeftButton);
  EXPECT_EQ(g_moves, 1);
  EXPECT_EQ(g_moved, window);
  EXPECT_EQ(window->presses, 1);  // passed on as well
  press(Qt::RightButton);
  EXPECT_EQ(g_moves, 1);
  overlay.SetDragMove(false);
  press(Qt::LeftButton);
  EXPECT_EQ(g_moves, 1);
  EXPECT_EQ(window->presses, 3);
}

void Send(QWidget* window, QEvent::Type type, Qt::MouseButton button) {
  QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), button,
                    type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &event);
}

// The window manager takes the pointer for its move, so the release of a
// press it moves for never reaches the window. One that does came before
// the window manager took the pointer: nothing else would end the move.
TEST_F(LyricsWindowTest, AReleaseThatReachesTheWindowEndsTheMove) {
  SetSystemMoveStarter(&RecordMove);
  SetSystemMoveCanceller(&RecordCancel);
  g_cancels = 0;
  ASSERT_TRUE(overlay.Create(300, 100));
  QWidget* window = overlay.GetHandle();
  struct Case {
    const char* what;
    bool started;
    int cancels;
  };
  for (const Case c : {Case{"a move under way", true, 1},
                       Case{"no move started (the button was already up)", false, 0}}) {
    SCOPED_TRACE(c.what);
    g_moveStarts = c.started;
    g_cancels = 0;
    Send(window, QEvent::MouseButtonPress, Qt::LeftButton);
    Send(window, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(g_cancels, c.cancels);
    // A second release ends nothing more.
    Send(window, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(g_cancels, c.cancels);
  }
  g_moveStarts = true;
}

// A right-click on the line opens the overlay's menu, whose item locks it.
// Locked, a press does nothing of the overlay's own: no move, no menu (the
// window system gives it none anyway: its input shape is empty).
TEST_F(LyricsWindowTest, TheMenuLocksTheOverlayAndALockedOverlayTakesNoPress) {
  SetSystemMoveStarter(&RecordMove);
  g_moves = 0;
  ASSERT_TRUE(overlay.Create(300, 100));
  overlay.Show();
  QWidget* window = overlay.GetHandle();
  auto menu = [window] { return window->findChild<QMenu*>(QStringLiteral("overlayMenu")); };

  Send(window, QEvent::MouseButtonPress, Qt::RightButton);
  ASSERT_NE(menu(), nullptr);
  EXPECT_TRUE(menu()->isVisible());
  ASSERT_EQ(menu()->actions().size(), 1);
  EXPECT_EQ(menu()->actions()[0]->text(), QString::fromUtf8(kLockItemText));
  EXPECT_EQ(g_moves, 0);
  menu()->actions()[0]->trigger();
  menu()->close();
  QCoreApplication::processEvents();  // the item acts once the menu has gone
  EXPECT_TRUE(overlay.IsLocked());
  EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(menu(), nullptr);

  Send(window, QEvent::MouseButtonPress, Qt::LeftButton);
  Send(window, QEvent::MouseButtonPress, Qt::RightButton);
  EXPECT_EQ(g_moves, 0);
  EXPECT_EQ(menu(), nullptr);

  // Unlocked again, as before; the other flags are kept.
  overlay.SetLocked(false);
  EXPECT_FALSE(overlay.IsLocked());
  const Qt::WindowFlags flags = window->windowHandle()->flags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(overlay.IsShown());
  Send(window, QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(g_moves, 1);
}

// The lock's item in another menu (the tray's, the main window's) reads as
// the overlay stands when the menu opens and turns the lock over.
TEST_F(LyricsWindowTest, TheLockItemOfAnotherMenuFollowsTheOverlay) {
  QMenu menu;
  QAction* item = AddLockItem(&menu, &overlay);
  EXPECT_FALSE(item->isEnabled()) << "no window to lock yet";

  ASSERT_TRUE(overlay.Create(300, 100));
  Q_EMIT menu.aboutToShow();
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(item->text(), QString::fromUtf8(kLockItemText));
  item->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(overlay.IsLocked());
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(item->text(), QString::fromUtf8(kUnlockItemText));
  item->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(overlay.IsLocked());

  // The lock lives on the window: one made by a later Create starts unlocked.
  overlay.SetLocked(true);
  overlay.Destroy();
  EXPECT_FALSE(overlay.IsLocked());
  ASSERT_TRUE(overlay.Create(300, 100));
  EXPECT_FALSE(overlay.IsLocked());
}

TEST_F(LyricsWindowTest, DestroyPutsThePreviousProcedureBack) {
  auto* window = new QWidget;
  QPointer<QWidget> alive(window);
  ASSERT_TRUE(overlay.Attach(window));
  const QObject* previous = ProcFromProperty(window->property(kPropPrevWndProc));
  EXPECT_EQ(previous, DefaultWindowProc::Instance());
  EXPECT_EQ(window->findChildren<OverlayWindowProc*>().size(), 1);
  OverlayWindowProc::Unsubclass(window);
  EXPECT_EQ(window->property(kPropPrevWndProc).toULongLong(), 0u);
  EXPECT_TRUE(window->findChildren<OverlayWindowProc*>().isEmpty());
  // Without the overlay's procedure a close goes through whatever the property says.
  window->setProperty(kPropNoClose, 1);
  window->show();
  EXPECT_TRUE(window->close());
  overlay.Destroy();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(LyricsWindowTest, AttachOnATakenWindowDoesNotSubclassAgain) {
  LyricsWindow first;
  ASSERT_TRUE(first.Create(300, 100));
  QWidget* window = first.GetHandle();
  const QVariant procedure = window->property(kPropPrevWndProc);

  ASSERT_TRUE(overlay.Attach(window));
  EXPECT_EQ(overlay.GetHandle(), window);
  EXPECT_EQ(window->property(kPropPrevWndProc), procedure);
  EXPECT_EQ(window->findChildren<OverlayWindowProc*>().size(), 1);
  ASSERT_TRUE(overlay.Font().has_value());  // graphics initialised
  EXPECT_EQ(overlay.Font()->pixelSize(), 50);
  EXPECT_FALSE(overlay.Attach(window));
  EXPECT_FALSE(LyricsWindow().Attach(nullptr));
  first.Destroy();
  EXPECT_FALSE(overlay.IsCreated());
}

TEST_F(LyricsWindowTest, ACopySharesTheWindowAndOwnsItsText) {
  ASSERT_TRUE(overlay.Create(400, 100));
  overlay.SetText("原来的");
  {
    std::unique_ptr<LyricsWindow> copy = overlay.Copy();
    EXPECT_EQ(copy->GetHandle(), overlay.GetHandle());
    EXPECT_EQ(copy->TextUtf8(), "原来的");
    copy->SetText("副本的");
    copy->SetTextStyle(255, 255, -1, 0);
  }
  EXPECT_TRUE(overlay.IsCreated());
  EXPECT_EQ(overlay.TextUtf8(), "原来的");
  // The source's look is its own: its next render is unchanged by the copy's.
  const QImage before = overlay.Picture().copy();
  overlay.Render();
  EXPECT_EQ(overlay.Picture(), before);
}

TEST_F(LyricsWindowTest, SetTopmostKeepsTheOtherFlags) {
  ASSERT_TRUE(overlay.Create(300, 100));
  overlay.Show();
  overlay.SetTopmost(false);
  Qt::WindowFlags flags = overlay.GetHandle()->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(overlay.IsShown());
  overlay.SetTopmost(true);
  EXPECT_TRUE(overlay.GetHandle()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(LyricsWindowTest, TheInputMaskFollowsThePicture) {
  ASSERT_TRUE(overlay.Create(600, 150));
  overlay.Show();
  QWidget* window = overlay.GetHandle();
  EXPECT_FALSE(window->windowHandle()->mask().contains(QPoint(300, 75)));  // nothing pushed yet

  overlay.SetFont("DejaVu Sans Mono", 60);
  overlay.SetText("██");
  const QPoint painted(300, 75);
  const QPoint corner(2, 2);
  ASSERT_GT(qAlpha(overlay.Picture().pixel(painted)), 0);
  ASSERT_EQ(qAlpha(overlay.Picture().pixel(corner)), 0);
  EXPECT_TRUE(window->windowHandle()->mask().contains(painted));
  EXPECT_FALSE(window->windowHandle()->mask().contains(corner));
  // The shape is the native window's alone: a mask on the widget would clip
  // its painting, and where the shape is only the input region (Wayland)
  // the last line's pixels outside the new shape would stay on screen.
  EXPECT_TRUE(window->mask().isEmpty());

  overlay.SetBackground(0, 1, true);
  EXPECT_TRUE(window->windowHandle()->mask().contains(QRect(0, 0, 600, 150)));

  overlay.SetBackground(0, 0);
  overlay.SetText("");
  EXPECT_FALSE(window->windowHandle()->mask().contains(painted));
  EXPECT_FALSE(window->windowHandle()->mask().contains(corner));
}

// On X11 the shape is the bounding shape, and the X server drops drawing
// outside it: the last line must be painted over while its pixels are still
// inside the shape, or they stay in the window's picture (XWayland shows
// that picture whole, and every earlier line showed through).
TEST_F(LyricsWindowTest, TheOldLineIsPaintedOverBeforeTheShapeLetsItGo) {
  ASSERT_TRUE(overlay.Create(600, 150));
  overlay.Show();
  QWidget* window = overlay.GetHandle();
  for (int i = 0; i < 100 && !window->windowHandle()->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(window->windowHandle()->isExposed());
  overlay.SetFont("DejaVu Sans Mono", 60);
  overlay.SetText("████████");
  QCoreApplication::processEvents();
  const QPoint longEnd(170, 75);  // inside the long line only
  ASSERT_GT(qAlpha(overlay.Picture().pixel(longEnd)), 0);
  ASSERT_TRUE(window->windowHandle()->mask().contains(longEnd));

  // What the shape held whenever the window painted the old line's place.
  struct Watch : QObject {
    QWidget* window;
    QPoint point;
    std::vector<bool> insideAtPaint;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == window && event->type() == QEvent::Paint &&
          static_cast<QPaintEvent*>(event)->region().contains(point))
        insideAtPaint.push_back(window->windowHandle()->mask().contains(point));
      return false;
    }
  } watch;
  watch.window = window;
  watch.point = longEnd;
  window->installEventFilter(&watch);
  overlay.SetText("█");
  QCoreApplication::processEvents();
  window->removeEventFilter(&watch);

  ASSERT_EQ(qAlpha(overlay.Picture().pixel(longEnd)), 0);
  ASSERT_FALSE(watch.insideAtPaint.empty()) << "the old line's place was never painted over";
  EXPECT_TRUE(watch.insideAtPaint.front()) << "painted over only after the shape had left it";
  EXPECT_FALSE(window->windowHandle()->mask().contains(longEnd));
  EXPECT_TRUE(window->windowHandle()->mask().contains(QPoint(300, 75)));
}

}  // namespace
}  // namespace orvane
