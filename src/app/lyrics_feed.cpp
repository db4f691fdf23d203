#include "app/lyrics_feed.h"

#include <QObject>
#include <QTimer>
#include <cstdio>

#include "overlay/lyrics_window.h"
#include "platform/formats/text.h"
#include "platform/session/single_instance.h"

namespace orvane {
namespace {

// Whether the song has lines with times: the feed then follows them.
bool HasTimedLyric(const CurrentSong& song) {
  return song.lyricResponse.find('[') != std::string::npos;
}

// A line for a bar: one line, no control characters of any kind.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\n' || u == '\r' || u == '\t')
      out += ' ';
    else if (u >= 0x20 && u != 0x7f)
      out += c;
  }
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string FeedJson(const FeedState& state) {
  std::string out = "{\"text\":";
  AppendJsonString(out, state.text);
  out += ",\"title\":";
  AppendJsonString(out, state.title);
  out += ",\"artist\":";
  AppendJsonString(out, state.artist);
  out += ",\"playing\":";
  out += state.playing ? "true" : "false";
  out += '}';
  return out;
}

FeedState TakeFeedState(const ProgramState& state, std::string_view line) {
  const RadioState& radio = state.radio;
  FeedState feed;
  feed.text = OneLine(ShownText(line));
  if (!radio.hasSong()) return feed;
  feed.title = OneLine(ShownText(radio.song().title));
  feed.artist = OneLine(ShownText(radio.song().artist));
  feed.playing = radio.play() == PlayState::Playing || radio.play() == PlayState::Loading;
  // The overlay names the song until its first line, and all along for a
  // song without times (or says it has none): the bar names it then.
  const std::string song = feed.title + " - " + feed.artist;
  if (feed.text == song || !HasTimedLyric(state.currentSong)) feed.text = "♪ " + song;
  return feed;
}

LyricsFeed::LyricsFeed(Context& ctx, SingleInstance& instance) : ctx_(ctx), instance_(instance) {
  if (LyricsWindow* overlay = ctx_.state.lyricsWindow.get()) {
    line_ = overlay->TextUtf8();
    overlay->SetLineObserver([this](std::string_view line) {
      line_ = std::string(line);
      Update();
    });
  }
  follower_ = ctx_.state.radio.Follow([this](unsigned) { Update(); });
  Update();
}

LyricsFeed::~LyricsFeed() {
  if (LyricsWindow* overlay = ctx_.state.lyricsWindow.get()) overlay->SetLineObserver({});
  ctx_.state.radio.Unfollow(follower_);
}

void LyricsFeed::Update() {
  // A song change tells the overlay first and the radio state after: the
  // bar hears the settled line once, after the pass that changed it.
  if (posted_) return;
  posted_ = true;
  QTimer::singleShot(0, anchor_.get(), [this] {
    posted_ = false;
    const FeedState now = TakeFeedState(ctx_.state, line_);
    if (published_ && now == shown_) return;
    if (!published_ || now.text != shown_.text)
      instance_.PublishLine(SingleInstance::FeedFormat::Text, now.text);
    instance_.PublishLine(SingleInstance::FeedFormat::Json, FeedJson(now));
    shown_ = now;
    published_ = true;
  });
}

}  // namespace orvane
