// The overlay's lock in section Orvane of gcsz.ini: read, restored before the
// overlay is shown, written on close beside section GECI, which stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/remembered_state.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/text.h"
#include "player/media_player.h"
#include "support/fake_ui.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

class RememberedLockTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.path() + "/gcsz.ini"; }
  void Write(const std::string& utf8) const {
    std::ofstream(Path(), std::ios::binary) << Utf8ToGbk(utf8);
  }
  std::string Bytes() const {
    std::ifstream in(Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDir dir_;
  ProgramState state_;
  FakeUi ui_;
  FakeScreen screen_;
  FakeClipboard clipboard_;
  FakeShell shell_;
  FakeHttpGetter http_;
  Context ctx_{state_, ui_, screen_, clipboard_, shell_, http_, dir_.path()};
};

TEST_F(RememberedLockTest, OnlyTrueAndFalseReadAsALock) {
  struct Case {
    const char* value;
    std::optional<bool> locked;
  };
  for (const Case c :
       {Case{"真", true}, Case{"假", false}, Case{"", std::nullopt}, Case{"1", std::nullopt},
        Case{"真真", std::nullopt}, Case{"true", std::nullopt}}) {
    SCOPED_TRACE(c.value);
    Write(std::string("[Orvane]\r\nLyricsLocked=") + c.value + "\r\n");
    EXPECT_EQ(ReadRememberedState(Path()).lyricsLocked, c.locked);
  }
}

TEST_F(RememberedLockTest, ALockIsRestoredBeforeTheOverlayShowsAndWrittenOnClose) {
  const std::string geci = "[GECI]\r\n字体型号=2\r\n字体大小=5\r\n字体加粗=真\r\n文字渐变=0\r\n";
  Write(geci + "[Orvane]\r\nLyricsLocked=真\r\n");
  state_.lyricsWindow = std::make_unique<LyricsWindow>();
  ASSERT_TRUE(state_.lyricsWindow->Create(400, 100));
  RestoreRemembered(ctx_, ReadRememberedState(Path()));
  EXPECT_TRUE(state_.lyricsWindow->IsLocked());
  EXPECT_FALSE(state_.lyricsWindow->IsShown());

  // Unlocked from a menu meanwhile: the file says so after the close, and
  // section GECI is what it was, byte for byte.
  state_.lyricsWindow->SetLocked(false);
  SaveRememberedState(ctx_);
  EXPECT_EQ(ReadRememberedState(Path()).lyricsLocked, false);
  EXPECT_EQ(Bytes().substr(0, Utf8ToGbk(geci).size()), Utf8ToGbk(geci));

  state_.lyricsWindow->SetLocked(true);
  SaveRememberedState(ctx_);
  EXPECT_EQ(ReadRememberedState(Path()).lyricsLocked, true);
  state_.lyricsWindow->Destroy();
}

}  // namespace
}  // namespace orvane
