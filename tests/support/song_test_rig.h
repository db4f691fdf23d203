#pragma once
// A handler rig for the song tests: ProgramState with a MediaPlayer over a
// FakeMediaControl and a recording overlay, FakeUi holding the controls the
// sequencer, the lyric timer and the playback controls touch, in their start
// state, and the desktop fakes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/control_ids.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "player/media_player.h"
#include "support/fake_media_control.h"
#include "support/fake_ui.h"
#include "support/fakes.h"

namespace orvane {

class RecordingLyricsWindow : public LyricsWindow {
 public:
  std::vector<std::string> texts;
  void SetText(std::string_view line, std::optional<int> /*percent*/) override {
    texts.emplace_back(line);
  }
};

struct SongRig {
  ProgramState state;
  FakeUi ui;
  FakeScreen screen;
  FakeClipboard clipboard;
  FakeShell shell;
  FakeHttpGetter http;
  std::shared_ptr<FakeMediaControl> media = std::make_shared<FakeMediaControl>();
  RecordingLyricsWindow* overlay = nullptr;
  Context ctx{state, ui, screen, clipboard, shell, http, "."};

  SongRig() {
    state.player = std::make_unique<MediaPlayer>(media);
    auto window = std::make_unique<RecordingLyricsWindow>();
    overlay = window.get();
    state.lyricsWindow = std::move(window);
    state.radio.SetChannelId("-10");
    state.service.music = "https://music.example";

    ui.AddControl(Ui::kWindow).caption = "OrvaneV1.3";
    ui.AddControl(kTitleLabel).caption = "Orvane";
    ui.AddControl(kLyricLabel).caption = "当前暂无歌词";
    ui.AddControl(kTimeLabel).caption = "00:00/00:00";
    ui.AddControl(kBitRateLabel).caption = "128kbs";
    ui.AddControl(kChannelLabel).caption = "豆瓣精选 MHz";
    ui.AddControl(kTip).caption = "音量：100";
    ui.AddControl(kCover).picture = "placeholder";
    ui.AddControl(kIndicator);
    ui.AddControl(kSimilarButton).visible = false;
    ui.AddControl(kPauseButton);
    ui.AddControl(kContinueButton).visible = false;
    ui.AddControl(kChooser).visible = false;
    ui.AddControl(kVolumeSlider).visible = false;
    ui.control(kVolumeSlider).slider = 100;
    ui.AddControl(kSettingsPanel).left = 430;
    ui.AddControl(kGreenBar).height = 3;
    ui.AddControl(kGreyBar).width = 390;
    ui.AddControl(kLyricTimer);
    ui.AddControl(kTipTimer);
  }

  // MediaPlayer reads position and duration only once it has had a URL.
  void LoadSomething() {
    state.player->SetUrl("http://127.0.0.1:1/audio/a.mp3");
    media->calls.clear();
  }

  FakeUi::Control& c(ControlId name) { return ui.control(name); }
};

}  // namespace orvane
