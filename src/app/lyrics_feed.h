#pragma once
// The lyric line for status bars (orvane --follow-lyrics): what the overlay
// shows, as the overlay is given it, with the song's title and artist and
// whether it plays, from the radio state. A song without a timed lyric (and
// the moments before its first line) reads "♪ 标题 - 艺术家". Published on the
// one-copy socket to whoever follows it, one line of text and one JSON
// object for each change; nothing waits on a follower.

#include <QObject>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"

namespace orvane {

class SingleInstance;

struct FeedState {
  std::string text;  // the line as the bar shows it
  std::string title;
  std::string artist;
  bool playing = false;

  bool operator==(const FeedState&) const = default;
};

// The feed's two forms: the text alone, and
// {"text":..,"title":..,"artist":..,"playing":..}.
std::string FeedJson(const FeedState& state);

// What the bar shows for the overlay's line `line`, given the song now on.
FeedState TakeFeedState(const ProgramState& state, std::string_view line);

class LyricsFeed {
 public:
  // Follows the overlay and the radio state of `ctx` until destroyed; the
  // overlay (ctx.state.lyricsWindow) must exist.
  LyricsFeed(Context& ctx, SingleInstance& instance);
  ~LyricsFeed();
  LyricsFeed(const LyricsFeed&) = delete;
  LyricsFeed& operator=(const LyricsFeed&) = delete;

 private:
  void Update();

  Context& ctx_;
  SingleInstance& instance_;
  std::string line_;  // the overlay's last line
  FeedState shown_;
  bool published_ = false;
  bool posted_ = false;
  int follower_ = 0;
  // Posted publications are addressed to it: they go with the feed.
  std::unique_ptr<QObject> anchor_ = std::make_unique<QObject>();
};

}  // namespace orvane
