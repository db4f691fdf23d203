/*
 * Tests how the lyric overlay's look is loaded from, saved to and applied through a GBK-encoded
 * profile file in the settings directory. A fake overlay window writes each call into the same log
 * as the UI's waits, so the tests can check the order of overlay steps and pauses. The fixture
 * builds a Context around a FakeUi that holds the settings panel's starting controls. Tests call
 * LoadLyricSettings, SaveLyricSettings, ApplyLyricSettings and ToggleOverlay, then compare the
 * panel, the log and the bytes at the settings path. Table cases cover parsing of the [GECI] keys,
 * clamping of numbers, unusual things standing at the path, and SettingNumber on its own.
 */
#include "lyrics/lyric_settings.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/profile_file.h"
#include "platform/formats/text.h"
#include "player/media_player.h"
#include "support/fake_ui.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Records the overlay calls, in one log with the waits of the window.
class FakeLyricsWindow : public LyricsWindow {
 public:
  // Holds the vector by reference, so the log must outlive the window; the fixture declares log_
  // before state_, which owns the window.
  explicit FakeLyricsWindow(std::vector<std::string>& log) : log_(log) {}
  // Log always returns true, so Create reports success.
  bool Create(std::optional<int>, std::optional<int>) override { return Log("Create"); }
  // Logs the family and size, then one 0/1 digit each for bold, italic and underline. For example,
  // "SetFont(楷体,40,100)" is bold on with italic and underline off.
  void SetFont(std::string_view family, int size, bool bold, bool italic, bool underline) override {
    Log("SetFont(" + std::string(family) + "," + std::to_string(size) + "," + B(bold) + B(italic) +
        B(underline) + ")");
  }
  // Logs both text colours, the outline colour and the mode; in these tests the mode equals the
  // gradient chooser's item number.
  void SetTextStyle(std::int32_t c1, std::int32_t c2, std::int32_t outline,
                    std::int32_t mode) override {
    Log("SetTextStyle(" + std::to_string(c1) + "," + std::to_string(c2) + "," +
        std::to_string(outline) + "," + std::to_string(mode) + ")");
  }
  void Show() override { Log("Show"); }
  void Hide() override { Log("Hide"); }
  void SetDragMove(bool) override { Log("SetDragMove"); }
  void SetNoClose(bool) override { Log("SetNoClose"); }
  void SetText(std::string_view line, std::optional<int>) override {
    Log("SetText(" + std::string(line) + ")");
  }
  void Render() override { Log("Render"); }

 private:
  static std::string B(bool b) { return b ? "1" : "0"; }
  // Returns true so that bool overrides can return its result directly.
  bool Log(std::string s) {
    log_.push_back(std::move(s));
    return true;
  }
  std::vector<std::string>& log_;
};

// The settings panel as the window starts with it.
void AddPanel(FakeUi& ui) {
  // Adds a chooser control with its item texts and the index of its selected item.
  auto combo = [&](ControlId name, std::vector<std::string> items, int selected) {
    auto& c = ui.AddControl(name);
    c.items = std::move(items);
    c.selected = selected;
  };
  // The starting selections are item 1 of each list (楷体, "40", 两色渐变). With no file, these give
  // SetFont(楷体,40,100) and style mode 1.
  combo(kFontChooser, {"黑体", "楷体", "微软雅黑"}, 1);
  combo(kSizeChooser, {"30", "40", "45", "50", "55", "60"}, 1);
  combo(kGradientChooser, {"无渐变", "两色渐变", "三色渐变"}, 1);
  ui.AddControl(kBoldBox).checked = true;
  ui.AddControl(kItalicBox).checked = false;
  ui.AddControl(kUnderlineBox).checked = false;
  // These colours give SetTextStyle(255,65535,0,1) while no file overrides them.
  ui.AddControl(kTextColour1).colour = 255;
  ui.AddControl(kTextColour2).colour = 65535;
  ui.AddControl(kOutlineColour).colour = 0;
  // 430 is where the panel stands closed; the apply test expects it back here once the settings
  // are saved.
  ui.AddControl(kSettingsPanel).left = 430;
  ui.AddControl(kVolumeSlider).visible = false;
}

class LyricSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own temporary directory, so files from one test never reach another.
    ctx_.settingsDirectory = dir_.path();
    // The fake window writes into log_, the same vector the waits below write into.
    state_.lyricsWindow = std::make_unique<FakeLyricsWindow>(log_);
    AddPanel(ui_);
    // Logging the waits beside the overlay calls lets a test check that each wait follows its
    // render.
    ui_.onWait = [this](int ms) { log_.push_back("wait " + std::to_string(ms)); };
  }
  // The file name is fixed; the file-case test also checks that no name starting with "gcsz.ini."
  // is left behind.
  std::string Path() const { return ctx_.settingsDirectory + "/gcsz.ini"; }
  void WriteSettings(const std::string& utf8) const {
    // The file is stored in GBK, so the UTF-8 test text is converted before writing.
    std::ofstream(Path(), std::ios::binary) << Utf8ToGbk(utf8);
  }
  // Returns the raw bytes with no conversion; a missing file gives an empty string.
  std::string ReadSettingsBytes() const {
    std::ifstream in(Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Members are built in declaration order, and ctx_ comes last because it binds references to the
  // members above it.
  TempDir dir_{"orvane-lyrics"};
  std::vector<std::string> log_;
  ProgramState state_;
  FakeUi ui_;
  FakeScreen screen_;
  FakeClipboard clipboard_;
  FakeShell shell_;
  FakeHttpGetter http_;
  Context ctx_{state_, ui_, screen_, clipboard_, shell_, http_, ""};
};

// A first start: the overlay takes the look the panel shows, the look the
// first close writes and every later start reads back; nothing is written.
// Pressing 设置2 then sets that same look again.
TEST_F(LyricSettingsTest, NoFileGivesTheOverlayThePanelsLookAndWritesNothing) {
  // The panel's starting look, as the overlay receives it: font, text style, then one render.
  const std::vector<std::string> look{"SetFont(楷体,40,100)", "SetTextStyle(255,65535,0,1)",
                                      "Render"};
  LoadLyricSettings(ctx_);
  EXPECT_EQ(log_, look);
  EXPECT_EQ(ui_.SelectedItem(kFontChooser), 1);
  EXPECT_TRUE(ui_.Checked(kBoldBox));
  EXPECT_EQ(ui_.Colour(kTextColour2), 65535);
  // Loading alone never creates the file.
  EXPECT_FALSE(fs::exists(Path()));

  // Saving and loading again gives the same overlay calls, so the panel's defaults round-trip
  // through the file.
  SaveLyricSettings(ctx_);  // the first close
  log_.clear();
  LoadLyricSettings(ctx_);  // the second start
  EXPECT_EQ(log_, look);

  log_.clear();
  // With the wait hook cleared, the log shows only the overlay calls: each of the two steps is
  // followed by its own Render.
  ui_.onWait = nullptr;
  RunNow(ApplyLyricSettings(ctx_));
  EXPECT_EQ(log_, (std::vector<std::string>{"SetFont(楷体,40,100)", "Render",
                                            "SetTextStyle(255,65535,0,1)", "Render"}));
}

// One file body, the panel state expected after loading it, and the overlay calls that loading
// makes.
struct LoadCase {
  const char* what;
  const char* file;  // the GECI section's lines
  // Expected item numbers for the font, size and gradient choosers.
  int font, size, gradient;
  bool bold, italic, underline;
  // Expected values of the first and second text colours and of the outline colour.
  std::int32_t c1, c2, c3;
  std::vector<std::string> calls;
};

const LoadCase kLoadCases[] = {
    {"the values a first close writes",
     "字体型号=1\n字体大小=1\n字体加粗=真\n字体选中=假\n字体下划线=假\n文字颜色1=255\n文字颜色2="
     "65535\n文字颜色3=0\n文字渐变=1\n",
     1,
     1,
     1,
     true,
     false,
     false,
     255,
     65535,
     0,
     {"SetFont(楷体,40,100)", "SetTextStyle(255,65535,0,1)", "Render"}},
    {"italic is kept under 字体选中",
     "字体选中=真\n",
     0,
     0,
     0,
     false,
     true,
     false,
     0,
     0,
     0,
     {"SetFont(黑体,30,010)", "SetTextStyle(0,0,0,0)", "Render"}},
    {"a key named 字体倾斜 is not read",
     "字体倾斜=真\n",
     0,
     0,
     0,
     false,
     false,
     false,
     0,
     0,
     0,
     {"SetFont(黑体,30,000)", "SetTextStyle(0,0,0,0)", "Render"}},
    {"only 真 checks a box",
     "字体加粗=1\n字体选中=true\n字体下划线=TRUE\n",
     0,
     0,
     0,
     false,
     false,
     false,
     0,
     0,
     0,
     {"SetFont(黑体,30,000)", "SetTextStyle(0,0,0,0)", "Render"}},
    {"missing keys: 黑体, 30, 无渐变, black",
     "",
     0,
     0,
     0,
     false,
     false,
     false,
     0,
     0,
     0,
     {"SetFont(黑体,30,000)", "SetTextStyle(0,0,0,0)", "Render"}},
    {"solid blue",
     "文字颜色1=16711680\n文字渐变=0\n",
     0,
     0,
     0,
     false,
     false,
     false,
     16711680,
     0,
     0,
     {"SetFont(黑体,30,000)", "SetTextStyle(16711680,0,0,0)", "Render"}},
    {"numbers read as atof reads them, truncated",
     "字体型号=  "
     "2.9kg\n字体大小=5\n文字颜色1=1.6711680e7\n文字颜色2=-0.5\n文字颜色3=abc\n文字渐变=+1\n",
     2,
     5,
     1,
     false,
     false,
     false,
     16711680,
     0,
     0,
     {"SetFont(微软雅黑,60,000)", "SetTextStyle(16711680,0,0,1)", "Render"}},
    {"item numbers outside a list select its nearest end",
     "字体型号=-5\n字体大小=99\n文字渐变=3\n",
     0,
     5,
     2,
     false,
     false,
     false,
     0,
     0,
     0,
     {"SetFont(黑体,60,000)", "SetTextStyle(0,0,0,2)", "Render"}},
    {"huge numbers stay within int32",
     "文字颜色1=1e300\n文字颜色2=-1e300\n文字颜色3=nan\n字体型号=1e300\n",
     2,
     0,
     0,
     false,
     false,
     false,
     INT32_MAX,
     INT32_MIN,
     0,
     {"SetFont(微软雅黑,30,000)", "SetTextStyle(2147483647,-2147483648,0,0)", "Render"}},
};

TEST_F(LyricSettingsTest, LoadPutsTheFileIntoThePanelAndAppliesIt) {
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.what);
    // A fresh panel for each case, so values set by one case cannot mask a key the next case
    // leaves out.
    ui_ = FakeUi();
    AddPanel(ui_);
    log_.clear();
    // The header ends in CRLF while the case lines end in LF; loading reads both.
    WriteSettings(std::string("[GECI]\r\n") + c.file);
    LoadLyricSettings(ctx_);
    EXPECT_EQ(ui_.SelectedItem(kFontChooser), c.font);
    EXPECT_EQ(ui_.SelectedItem(kSizeChooser), c.size);
    EXPECT_EQ(ui_.SelectedItem(kGradientChooser), c.gradient);
    EXPECT_EQ(ui_.Checked(kBoldBox), c.bold);
    EXPECT_EQ(ui_.Checked(kItalicBox), c.italic);
    EXPECT_EQ(ui_.Checked(kUnderlineBox), c.underline);
    EXPECT_EQ(ui_.Colour(kTextColour1), c.c1);
    EXPECT_EQ(ui_.Colour(kTextColour2), c.c2);
    EXPECT_EQ(ui_.Colour(kOutlineColour), c.c3);
    EXPECT_EQ(log_, c.calls);
  }
}

TEST_F(LyricSettingsTest, SaveWritesTheNineKeysInOrderInGbk) {
  // The file stores the item number 5, not the text "60".
  ui_.SetSelectedItem(kSizeChooser, 5);  // "60": the file keeps the item number
  ui_.SetChecked(kItalicBox, true);
  SaveLyricSettings(ctx_);
  EXPECT_EQ(
      ReadSettingsBytes(),
      Utf8ToGbk(
          "[GECI]\r\n字体型号=1\r\n字体大小=5\r\n字体加粗=真\r\n字体选中=真\r\n"
          "字体下划线=假\r\n文字颜色1=255\r\n文字颜色2=65535\r\n文字颜色3=0\r\n文字渐变=1\r\n"));
  EXPECT_TRUE(log_.empty());  // saving applies nothing
}

TEST_F(LyricSettingsTest, SaveIntoAnUnwritablePlaceIsSilent) {
  // The directory does not exist; saving neither creates it nor fails loudly.
  ctx_.settingsDirectory += "/missing/dir";
  SaveLyricSettings(ctx_);
  EXPECT_FALSE(fs::exists(Path()));
}

// The panel is moved to 182 to stand open. During each 60 ms wait, the hook checks that nothing is
// saved yet and the panel has not moved.
TEST_F(LyricSettingsTest, ApplyRendersEachStepWaitsSavesAndClosesThePanel) {
  ui_.SetLeft(kSettingsPanel, 182);
  ui_.SetSelectedItem(kSizeChooser, 5);
  ui_.SetColour(kTextColour1, 16711680);
  ui_.onWait = [this](int ms) {
    log_.push_back("wait " + std::to_string(ms));
    // Nothing is saved and the panel stays open until both steps are done.
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_EQ(ui_.Left(kSettingsPanel), 182);
  };
  RunNow(ApplyLyricSettings(ctx_));
  EXPECT_EQ(log_,
            (std::vector<std::string>{"SetFont(楷体,60,100)", "Render", "wait 60",
                                      "SetTextStyle(16711680,65535,0,1)", "Render", "wait 60"}));
  // ui_.waits records every wait even when no hook is set, confirming exactly two pauses of 60 ms.
  EXPECT_EQ(ui_.waits, (std::vector<int>{60, 60}));
  EXPECT_NE(ReadSettingsBytes().find(Utf8ToGbk("文字颜色1=16711680\r\n")), std::string::npos);
  // After both steps the settings are saved and the panel goes back to its closed position, 430.
  EXPECT_EQ(ui_.Left(kSettingsPanel), 430);
}

// Four presses alternate Show and Hide. Every press hides the volume slider, which is made visible
// again before each one.
TEST_F(LyricSettingsTest, LyricsButtonAlternatesAndHidesTheSlider) {
  for (int press = 0; press < 4; ++press) {
    ui_.SetVisible(kVolumeSlider, true);
    ToggleOverlay(ctx_);
    EXPECT_FALSE(ui_.Visible(kVolumeSlider));
    EXPECT_EQ(state_.overlayShown, press % 2 == 0 ? "123" : "");
  }
  EXPECT_EQ(log_, (std::vector<std::string>{"Show", "Hide", "Show", "Hide"}));
}

// What stands at the settings path, and what becomes of it: the values the
// panel shows after loading, and what the file holds after the user changes
// the first colour to 4242 and closes.
struct FileCase {
  const char* what;
  // Builds what stands at the settings path, given the case's own directory and that path.
  std::function<void(const std::string& dir, const std::string& path)> make;
  std::int32_t colour;  // 颜色选择器1 after loading
  int font;             // 字体型号 after loading
  bool saved;           // the file takes the new value; otherwise it stays as it was
};

void WriteGbk(const std::string& path, const std::string& utf8) {
  std::ofstream(path, std::ios::binary) << Utf8ToGbk(utf8);
}

// Colour 16711680 and font 2 differ from the panel's 255 and 1, so the values after loading show
// whether the file was read.
const std::string kSection = "[GECI]\r\n文字颜色1=16711680\r\n字体型号=2\r\n";

// A [notes] section padded with note lines until it holds at least `bytes` bytes; saving must
// leave it unchanged.
std::string LongTail(std::size_t bytes) {
  std::string tail = "[notes]\r\n";
  while (tail.size() < bytes) tail += "; a note kept beside the settings, line after line\r\n";
  return tail;
}

// For read-only places, the values are still loaded but the file keeps its bytes. A file of
// 4200000 bytes is over 4 MiB (4194304 bytes) and is treated like a missing one, as is a FIFO: the
// panel keeps 255 and 1, and nothing is written. A 1200000-byte file is still read and saved.
const FileCase kFileCases[] = {
    {"read-only file",
     [](const std::string&, const std::string& path) {
       WriteGbk(path, kSection);
       ::chmod(path.c_str(), 0444);
     },
     16711680, 2, false},
    {"read-only directory",
     [](const std::string& dir, const std::string& path) {
       WriteGbk(path, kSection);
       ::chmod(dir.c_str(), 0555);
     },
     16711680, 2, false},
    {"symbolic link to a file elsewhere",
     [](const std::string& dir, const std::string& path) {
       fs::create_directory(dir + "/kept");
       WriteGbk(dir + "/kept/lyrics.ini", kSection);
       // The relative target is resolved from the link's own directory, so it points into kept/.
       fs::create_symlink("kept/lyrics.ini", path);
     },
     16711680, 2, true},
    {"1.2 MB: a valid section and a long tail",
     [](const std::string&, const std::string& path) {
       WriteGbk(path, kSection + LongTail(1200000));
     },
     16711680, 2, true},
    {"over 4 MiB counts as missing",
     [](const std::string&, const std::string& path) {
       WriteGbk(path, kSection + LongTail(4200000));
     },
     255, 1, false},
    {"FIFO counts as missing",
     [](const std::string&, const std::string& path) { ::mkfifo(path.c_str(), 0644); }, 255, 1,
     false},
    {"0x0000FF",
     [](const std::string&, const std::string& path) {
       WriteGbk(path, "[GECI]\r\n文字颜色1=0x0000FF\r\n");
     },
     0, 0, true},
    {"inf",
     [](const std::string&, const std::string& path) {
       WriteGbk(path, "[GECI]\r\n文字颜色1=inf\r\n");
     },
     0, 0, true},
    {"1e3",
     [](const std::string&, const std::string& path) {
       WriteGbk(path, "[GECI]\r\n文字颜色1=1e3\r\n");
     },
     1000, 0, true},
    {"-5.7",
     [](const std::string&, const std::string& path) {
       WriteGbk(path, "[GECI]\r\n文字颜色1=-5.7\r\n");
     },
     -5, 0, true},
    {"empty file: every key reads empty",
     [](const std::string&, const std::string& path) { WriteGbk(path, ""); }, 0, 0, true},
};

// The bytes a path leads to, or what kind of thing stands there.
std::string Holds(const std::string& path) {
  // stat follows links, so a link reports its target's bytes. A FIFO is reported by kind and not
  // opened, because opening one for reading blocks until a writer appears.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(LyricSettingsTest, WhatStandsAtTheSettingsPath) {
  const std::string base = ctx_.settingsDirectory;
  int n = 0;
  for (const FileCase& c : kFileCases) {
    SCOPED_TRACE(c.what);
    // A subdirectory per case, so permissions changed by one case cannot affect the next.
    ctx_.settingsDirectory = base + "/case" + std::to_string(n++);
    fs::create_directory(ctx_.settingsDirectory);
    ui_ = FakeUi();
    AddPanel(ui_);
    c.make(ctx_.settingsDirectory, Path());
    // Snapshot taken before loading, to compare with what saving leaves.
    const std::string before = Holds(Path());

    LoadLyricSettings(ctx_);
    EXPECT_EQ(ui_.Colour(kTextColour1), c.colour);
    EXPECT_EQ(ui_.SelectedItem(kFontChooser), c.font);
    // Changes the first colour after loading, so a save that reaches the file is visible in it.
    ui_.SetColour(kTextColour1, 4242);
    SaveLyricSettings(ctx_);

    const std::string after = Holds(Path());
    if (c.saved) {
      EXPECT_EQ(ReadProfileString(Path(), "GECI", "文字颜色1"), "4242");
      // The font must keep the value loaded from the file, not revert to the panel's start.
      EXPECT_EQ(ReadProfileString(Path(), "GECI", "字体型号"), std::to_string(c.font));
      // Where the file had a [notes] tail, the saved file must end with the same bytes from
      // [notes] on.
      const std::size_t tail = before.find("[notes]");
      if (tail != std::string::npos) {  // the rest of the file stays as it was
        EXPECT_EQ(after.substr(after.find("[notes]")), before.substr(tail));
      }
    } else {
      // Files that are not saved must keep identical bytes, or still be a FIFO.
      EXPECT_EQ(after, before);
    }
    struct stat st {};
    ::lstat(Path().c_str(), &st);
    if (std::string(c.what).starts_with("symbolic")) {
      EXPECT_TRUE(S_ISLNK(st.st_mode));  // still the link, not a file of our own
    }
    ::chmod(ctx_.settingsDirectory.c_str(), 0755);
    for (const auto& e : fs::directory_iterator(ctx_.settingsDirectory)) {
      // A name beginning with "gcsz.ini." would be a temporary file left by saving.
      EXPECT_EQ(e.path().filename().string().find("gcsz.ini."), std::string::npos)
          << "temporary file left: " << e.path();
    }
  }
  // Restores the fixture's own directory, which the loop replaced for each case.
  ctx_.settingsDirectory = base;
}

// Leading whitespace is skipped and only the leading decimal number is read. The value is
// truncated toward zero and clamped to int32. For example, "1,5" gives 1, ".5e1" gives 5, "1e"
// gives 1, "2e+x" gives 2, and "2147483648" gives INT32_MAX.
TEST(SettingNumber, ReadsDecimalNumbersOnlyAndStaysInRange) {
  struct Case {
    const char* text;
    std::int32_t want;
  };
  for (const Case& c :
       {Case{"", 0}, Case{"abc", 0}, Case{"  42", 42}, Case{"-3.9", -3}, Case{"7e2", 700},
        Case{"2147483648", INT32_MAX}, Case{"4294967295", INT32_MAX}, Case{"-1e300", INT32_MIN},
        Case{"1,5", 1}, Case{".5e1", 5}, Case{"1e", 1}, Case{"2e+x", 2}, Case{"\t-5.7", -5},
        // No hexadecimal, no infinity, no NaN: they have no leading decimal number.
        Case{"0x0000FF", 0}, Case{"0X10", 0}, Case{"inf", 0}, Case{"-infinity", 0}, Case{"nan", 0},
        Case{"+", 0}, Case{".", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingNumber(c.text), c.want);
  }
}

}  // namespace
}  // namespace orvane
