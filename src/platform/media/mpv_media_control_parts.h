#pragma once
// What the media control's files share: the record the event thread keeps
// and the operations read, and the tags of libmpv's replies. Internal to
// mpv_media_control*.cpp: the operations (mpv_media_control.cpp), the event
// thread (mpv_media_control_events.cpp) and the start with its option list
// (mpv_media_control_options.cpp).

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/media/mpv_library.h"
#include "platform/media/mpv_media_control.h"

namespace orvane::mpv_parts {

using Clock = std::chrono::steady_clock;

// Where the open song is. The play state code is derived from this together
// with the observed "pause", "paused-for-cache" and "seeking".
enum class Phase {
  kNothing,  // never loaded
  kLoading,  // loadfile sent, file not open yet
  kOpened,   // FILE_LOADED, no PLAYBACK_RESTART yet
  kRunning,  // playback has started
  kEnded,    // reached its end, not yet reported
  kStopped,
  kFailed,
};

// Observed properties, by their reply_userdata.
enum Observed : std::uint64_t {
  kTimePos = 1,
  kDuration,
  kPause,
  kCoreIdle,
  kPausedForCache,
  kCacheBufferingState,
  kIdleActive,
  kEofReached,
  kVolume,
  kMute,
  kMetadata,
  kAudioBitrate,
  kSeeking,
};

// Asynchronous requests whose replies matter carry the load generation in the
// upper bits and what they were in the lowest byte.
enum ReplyTag : std::uint64_t {
  kUntracked = 0,
  kLoadReply = 1,
  kDurationReply = 2,
  kMetadataReply = 3
};
inline std::uint64_t ReplyId(std::uint64_t generation, ReplyTag tag) {
  return (generation << 8) | tag;
}

// The proxy for a stream, as libcurl would choose it (see the options file).
std::string StreamProxyFor(const std::string& url);

}  // namespace orvane::mpv_parts

namespace orvane {

struct MpvMediaControl::Impl {
  using Clock = mpv_parts::Clock;
  using Phase = mpv_parts::Phase;

  mpv_handle* mpv = nullptr;
  std::thread events;
  // libmpv starts with the first song: until then the program holds none of
  // its memory or threads. Touched on the owning thread only.
  MpvSettings settings;
  bool startTried = false;
  bool Start();

  mutable std::mutex mu;
  // Everything below is guarded by mu.
  bool quitting = false;
  std::chrono::seconds stallLimit{0};
  std::optional<Clock::time_point> waitingSince;
  std::string url;
  mutable Phase phase = Phase::kNothing;
  // Bumped by every load and stop: replies to older requests are ignored.
  std::uint64_t generation = 0;
  bool replyPending = false;
  // Playlist entry of the current load; 0 while unknown (the next START_FILE
  // is adopted), -1 when there is none.
  std::int64_t entry = -1;
  bool entryStarted = false;
  std::string failure;
  int loadRequests = 0;

  bool pause = false;
  bool pausedForCache = false;
  bool seeking = false;
  bool coreIdle = true;
  bool idleActive = true;
  double volume = 100;
  bool mute = false;
  int playCount = 1;

  double position = 0;
  // When libmpv last told the position. It tells it as it hands audio on,
  // every 50 to 100 ms; in between the song plays on, so a reading while
  // playing adds the time since, up to kPositionAheadMax.
  Clock::time_point positionAt{};
  // The last reading given: one a later report corrects by a little never
  // steps back (a line of the lyric would show twice).
  mutable double lastReading = 0;
  double duration = 0;
  double bitrate = 0;
  int cacheFill = 0;
  int bufferingCount = 0;
  std::map<std::string, std::string> metadata;

  bool FileOpen() const { return phase == Phase::kOpened || phase == Phase::kRunning; }
  bool OurFileActive() const {
    return entryStarted &&
           (phase == Phase::kLoading || phase == Phase::kOpened || phase == Phase::kRunning);
  }

  int Code() const {
    switch (phase) {
      case Phase::kNothing:
        return kPlayStateUndefined;
      case Phase::kLoading:
        return kPlayStateTransitioning;
      case Phase::kOpened:
        return pause ? kPlayStatePaused : kPlayStateBuffering;
      case Phase::kRunning:
        if (pause) return kPlayStatePaused;
        return (pausedForCache || seeking) ? kPlayStateBuffering : kPlayStatePlaying;
      case Phase::kEnded:
        return kPlayStateMediaEnded;
      case Phase::kStopped:
        return kPlayStateStopped;
      case Phase::kFailed:
        return kPlayStateReady;
    }
    return kPlayStateUndefined;
  }

  // The position now, as a reading: see positionAt.
  double Reading(Clock::time_point now) const {
    if (phase != Phase::kOpened && phase != Phase::kRunning && phase != Phase::kEnded) return 0.0;
    double p = position;
    if (Code() == kPlayStatePlaying && positionAt != Clock::time_point{}) {
      const double since = std::chrono::duration<double>(now - positionAt).count();
      p += std::clamp(since, 0.0, kPositionAheadMax);
      if (duration > 0) p = std::min(p, std::max(duration, position));
    }
    if (p < lastReading && lastReading - p <= kPositionAheadMax) p = lastReading;
    lastReading = p;
    return p;
  }
  static constexpr double kPositionAheadMax = 0.25;

  void ResetMedia() {
    position = duration = bitrate = 0;
    positionAt = {};
    lastReading = 0;
    cacheFill = 0;
    bufferingCount = 0;
    pausedForCache = seeking = false;
    metadata.clear();
    failure.clear();
  }

  void Fail(std::string why) {
    phase = Phase::kFailed;
    failure = std::move(why);
    entryStarted = false;
  }

  // Starts loading `playUrl` (already checked and unescaped). Called with mu held;
  // libmpv's asynchronous calls only queue the request, so holding the lock is cheap.
  void BeginLoad(const std::string& playUrl) {
    ++generation;
    replyPending = true;
    entry = 0;
    entryStarted = false;
    ResetMedia();
    phase = Phase::kLoading;
    ++loadRequests;
    // A new song always starts playing, whatever the last one was left at.
    int no = 0;
    pause = false;
    Mpv().set_property_async(mpv, mpv_parts::kUntracked, "pause", MPV_FORMAT_FLAG, &no);
    if (settings.allowLocalAddresses) {
      SendLoad(playUrl);
    } else {
      LoadIfNotLocal(playUrl);
    }
  }

  // Hands the load to libmpv. Called with mu held.
  void SendLoad(const std::string& playUrl) {
    const std::string proxy = mpv_parts::StreamProxyFor(playUrl);
    const char* proxyValue = proxy.c_str();
    Mpv().set_property_async(mpv, mpv_parts::kUntracked, "http-proxy", MPV_FORMAT_STRING, &proxyValue);
    const char* args[] = {"loadfile", playUrl.c_str(), "replace", nullptr};
    if (Mpv().command_async(mpv, mpv_parts::ReplyId(generation, mpv_parts::kLoadReply), args) < 0) {
      replyPending = false;
      Fail("cannot queue the load");
    }
  }

  // The stream's host is looked up first (mpv_media_control_address.cpp):
  // a local address fails the song, any other is handed on by SendLoad.
  // Called with mu held; a name is looked up on a thread of its own.
  void LoadIfNotLocal(const std::string& playUrl);
  // What a lookup still running reaches: nothing once the control is gone.
  struct LookupGate {
    std::mutex mu;
    Impl* owner = nullptr;
  };
  std::shared_ptr<LookupGate> lookupGate;

  void StopPlayback() {
    ++generation;
    replyPending = false;
    entry = -1;
    entryStarted = false;
    position = 0;
    positionAt = {};
    lastReading = 0;
    const char* args[] = {"stop", nullptr};
    Mpv().command_async(mpv, mpv_parts::kUntracked, args);
  }

  // The event thread (mpv_media_control_events.cpp): folds each event into
  // the record, with mu held.
  void OnEvent(const mpv_event& e);
  void OnLoadReply(const mpv_event& e);
  void OnEndFile(const mpv_event_end_file& end);
  void OnGetReply(const mpv_event& e);
  void OnProperty(std::uint64_t id, const mpv_event_property& p);
  // Gives up on a song that has been connecting or buffering for too long.
  void CheckStall(Clock::time_point now);
  void Run();
};

}  // namespace orvane
