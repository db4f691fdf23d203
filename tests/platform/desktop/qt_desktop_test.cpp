#include "platform/desktop/qt_desktop.h"

#include <gtest/gtest.h>

#include <QCursor>

namespace orvane {
namespace {

TEST(QtDesktop, ScreenPointerClipboardAndRecordingShell) {
  QtDesktop desktop(/*recordOnlyShell=*/true);
  const ScreenSize size = desktop.PrimarySize();
  EXPECT_EQ(size.width, 1366);
  EXPECT_EQ(size.height, 768);

  desktop.SetPointerOverride(1364, 2);
  EXPECT_EQ(desktop.Pointer().x, 1364);
  EXPECT_EQ(desktop.Pointer().y, 2);
  desktop.ClearPointerOverride();
  const QPoint real = QCursor::pos();
  EXPECT_EQ(desktop.Pointer().x, real.x());

  desktop.SetText("歌名 歌手");
  EXPECT_EQ(desktop.Text(), "歌名 歌手");

  desktop.OpenUrl("https://music.example\\/subject\\/2170967\\/");
  ASSERT_EQ(desktop.OpenedUrls().size(), 1u);
  EXPECT_EQ(desktop.OpenedUrls()[0], "https://music.example/subject/2170967/");
}

// The docking tick asks the window's frame with the pointer in the same
// flight; the desktop takes that answer instead of asking again, and only
// when it is fresh and there is one.
TEST(QtDesktop, PointerFromAnotherQuestionIsTakenOnlyWhenThereIsOne) {
  {
    QtDesktop desktop(/*recordOnlyShell=*/true);
    long long askedAge = -1;
    int asked = 0;
    desktop.SetPointerSource([&](long long maxAgeNs) -> std::optional<ScreenPoint> {
      ++asked;
      askedAge = maxAgeNs;
      return ScreenPoint{700, 3};
    });
    const ScreenPoint p = desktop.Pointer();
    EXPECT_EQ(p.x, 700);
    EXPECT_EQ(p.y, 3);
    EXPECT_EQ(asked, 1);
    // No older than the desktop's own reuse of an answer: a millisecond.
    EXPECT_GT(askedAge, 0);
    EXPECT_LE(askedAge, 1'000'000);
    // A user's override still stands in for every real answer.
    desktop.SetPointerOverride(5, 6);
    EXPECT_EQ(desktop.Pointer().x, 5);
    EXPECT_EQ(asked, 1);
  }
  {
    // No fresh answer: the desktop asks the display itself.
    QtDesktop desktop(/*recordOnlyShell=*/true);
    desktop.SetPointerSource([](long long) -> std::optional<ScreenPoint> { return std::nullopt; });
    const QPoint real = QCursor::pos();
    EXPECT_EQ(desktop.Pointer().x, real.x());
    EXPECT_EQ(desktop.Pointer().y, real.y());
  }
}

}  // namespace
}  // namespace orvane
