/*
 * The public side of the libmpv media control. Each method locks Impl's mutex, reads or updates
 * the state record there, and passes changes to libmpv only through asynchronous set_property
 * calls tagged kUntracked. The core is started through Impl::Start from SetUrl or Started. Play,
 * Pause, Stop, SetPosition and SetPlayCount do nothing while no core exists; SetVolume and SetMute
 * record their value before a start and do nothing after a failed one. The destructor first
 * detaches any pending look-up gate, then stops the event thread and destroys the core, in that
 * order.
 */
#include "platform/media/mpv_media_control.h"

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

#include "platform/formats/text.h"
#include "platform/media/mpv_library.h"
#include "platform/media/mpv_media_control_parts.h"

namespace orvane {
namespace {

using namespace mpv_parts;

bool IsHttpUrl(std::string_view url) {
  std::string head = AsciiLowerCopy(url.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

using mpv_parts::Clock;
using mpv_parts::Phase;
using mpv_parts::kUntracked;

MpvMediaControl::MpvMediaControl(MpvSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}

MpvMediaControl::~MpvMediaControl() {
  if (impl_->lookupGate) {
    // A look-up still running finds no control to hand its answer to.
    std::lock_guard lock(impl_->lookupGate->mu);
    impl_->lookupGate->owner = nullptr;
  }
  // Without a core there is no event thread to stop.
  if (!impl_->mpv) return;
  {
    std::lock_guard lock(impl_->mu);
    // quitting is written under the mutex before the wake-up, and the join comes before
    // terminate_destroy, so the core is destroyed only after the event thread has returned.
    impl_->quitting = true;
  }
  Mpv().wakeup(impl_->mpv);
  impl_->events.join();
  Mpv().terminate_destroy(impl_->mpv);
}

void MpvMediaControl::Prepare() {
  if (impl_->startTried) return;
  // Loading the libraries is all that is done away from this thread: it
  // touches nothing of this object, and a SetUrl meanwhile waits for it.
  static std::once_flag loading;
  // call_once makes only the first Prepare in the process, across every instance, start the
  // loading thread. Because Mpv() builds a static, a start elsewhere that calls it meanwhile waits
  // for that same load instead of repeating it.
  std::call_once(loading, [] { std::thread([] { Mpv(); }).detach(); });
}

bool MpvMediaControl::Started() const {
  // Asking is a reason to start: tests and diagnostics want the real answer.
  return impl_->Start();
}

int MpvMediaControl::LoadRequests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->loadRequests;
}

void MpvMediaControl::SetUrl(std::string_view url) {
  Impl& m = *impl_;
  if (!m.Start()) return;
  std::lock_guard lock(m.mu);
  // url keeps the address as written, which Url() returns; playUrl is the unescaped form that is
  // checked and loaded.
  m.url = std::string(url);
  std::string playUrl = UndoJsonSlashes(url);
  // An address that is empty after unescaping stops the player; it does not count as a failure.
  if (playUrl.empty()) {
    m.StopPlayback();
    m.ResetMedia();
    m.phase = Phase::kStopped;
    return;
  }
  if (!IsHttpUrl(playUrl)) {
    // Never handed to libmpv: it would open local files and other protocols.
    m.StopPlayback();
    m.ResetMedia();
    m.Fail("unsupported address");
    return;
  }
  m.BeginLoad(playUrl);
}

std::string MpvMediaControl::Url() const {
  std::lock_guard lock(impl_->mu);
  return impl_->url;
}

void MpvMediaControl::Play() {
  Impl& m = *impl_;
  if (!m.mpv) return;
  std::lock_guard lock(m.mu);
  // After a stop or an end, Play reloads the stored address, and only if it is http or https.
  // Otherwise it does nothing.
  if (m.phase == Phase::kStopped || m.phase == Phase::kEnded) {
    std::string playUrl = UndoJsonSlashes(m.url);
    if (IsHttpUrl(playUrl)) m.BeginLoad(playUrl);
    return;
  }
  // Nothing loaded or a failed song: there is nothing to resume.
  if (m.phase == Phase::kNothing || m.phase == Phase::kFailed) return;
  int no = 0;
  if (m.pause) m.positionAt = Clock::now();  // it stood still until now
  m.pause = false;
  Mpv().set_property_async(m.mpv, kUntracked, "pause", MPV_FORMAT_FLAG, &no);
}

void MpvMediaControl::Pause() {
  Impl& m = *impl_;
  if (!m.mpv) return;
  std::lock_guard lock(m.mu);
  // Pausing is accepted while loading as well as while the file is open; in any other phase it
  // does nothing.
  if (m.phase != Phase::kLoading && !m.FileOpen()) return;
  int yes = 1;
  if (!m.pause) {
    // It stands still where it is now, not where libmpv last said.
    const Clock::time_point now = Clock::now();
    m.position = m.Reading(now);
    m.positionAt = now;
  }
  m.pause = true;
  Mpv().set_property_async(m.mpv, kUntracked, "pause", MPV_FORMAT_FLAG, &yes);
}

void MpvMediaControl::Stop() {
  Impl& m = *impl_;
  if (!m.mpv) return;
  std::lock_guard lock(m.mu);
  if (m.phase == Phase::kNothing) return;
  m.StopPlayback();
  m.phase = Phase::kStopped;
}

double MpvMediaControl::Position() const {
  std::lock_guard lock(impl_->mu);
  return impl_->Reading(Clock::now());
}

void MpvMediaControl::SetPosition(double seconds) {
  Impl& m = *impl_;
  // NaN and infinite targets are ignored, and negative ones are clamped to 0.
  if (!m.mpv || !std::isfinite(seconds)) return;
  std::lock_guard lock(m.mu);
  if (!m.FileOpen()) return;
  seconds = std::max(0.0, seconds);
  m.position = seconds;
  m.positionAt = Clock::now();
  // The local reading is set at once, so Position() reports the target before libmpv confirms the
  // seek.
  m.lastReading = seconds;
  Mpv().set_property_async(m.mpv, kUntracked, "time-pos", MPV_FORMAT_DOUBLE, &seconds);
}

double MpvMediaControl::Duration() const {
  std::lock_guard lock(impl_->mu);
  return impl_->duration;
}

int MpvMediaControl::Volume() const {
  std::lock_guard lock(impl_->mu);
  // After a failed start the volume reads 0. Before any start it reads the recorded value.
  const bool failed = impl_->startTried && !impl_->mpv;
  return failed ? 0 : static_cast<int>(std::lround(impl_->volume));
}

void MpvMediaControl::SetVolume(int volume) {
  Impl& m = *impl_;
  if (m.startTried && !m.mpv) return;
  std::lock_guard lock(m.mu);
  // Example: 150 becomes 100 and -5 becomes 0. The value is held as a double because the property
  // is sent as MPV_FORMAT_DOUBLE.
  double v = std::clamp(volume, 0, 100);
  m.volume = v;
  if (m.mpv) Mpv().set_property_async(m.mpv, kUntracked, "volume", MPV_FORMAT_DOUBLE, &v);
}

bool MpvMediaControl::Mute() const {
  std::lock_guard lock(impl_->mu);
  return impl_->mute;
}

void MpvMediaControl::SetMute(bool mute) {
  Impl& m = *impl_;
  if (m.startTried && !m.mpv) return;
  std::lock_guard lock(m.mu);
  int flag = mute ? 1 : 0;
  m.mute = mute;
  if (m.mpv) Mpv().set_property_async(m.mpv, kUntracked, "mute", MPV_FORMAT_FLAG, &flag);
}

int MpvMediaControl::PlayCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->startTried && !impl_->mpv ? 0 : impl_->playCount;
}

void MpvMediaControl::SetPlayCount(int count) {
  Impl& m = *impl_;
  if (!m.mpv || count < 1) return;
  std::lock_guard lock(m.mu);
  m.playCount = count;
  // loop-file counts the repeats after the first play.
  std::string loops = count == 1 ? "no" : std::to_string(count - 1);
  const char* value = loops.c_str();
  Mpv().set_property_async(m.mpv, kUntracked, "loop-file", MPV_FORMAT_STRING, &value);
}

std::string MpvMediaControl::ItemInfo(std::string_view attribute) const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  const std::string name = AsciiLowerCopy(attribute);
  // Returns the first non-empty tag in the order given, so for "author" artist wins over author,
  // and author over album_artist.
  auto tag = [&](std::initializer_list<const char*> keys) -> std::string {
    for (const char* key : keys)
      if (auto it = m.metadata.find(key); it != m.metadata.end() && !it->second.empty())
        return it->second;
    return {};
  };
  if (name == "title") return tag({"title"});
  if (name == "author") return tag({"artist", "author", "album_artist"});
  if (name == "copyright") return tag({"copyright"});
  if (name == "strtype") {
    // strType still reads "audio" after the song has ended.
    const bool opened = m.FileOpen() || m.phase == Phase::kEnded;
    return opened ? "audio" : "";
  }
  if (name == "bitrate") {
    // The rate is rounded to a whole number: 128000.4 gives "128000". Zero or an unknown rate
    // gives "".
    return m.bitrate > 0 ? std::to_string(static_cast<long long>(std::llround(m.bitrate))) : "";
  }
  return {};
}

int MpvMediaControl::BufferingCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->bufferingCount;
}

int MpvMediaControl::BufferingProgress() const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  if (!m.FileOpen()) return 0;
  // The cache fill is reported while waiting before the first restart or while paused for the
  // cache; otherwise an open file reads 100.
  if (m.phase == Phase::kOpened || m.pausedForCache) return m.cacheFill;
  return 100;
}

std::string MpvMediaControl::StatusText() const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  switch (m.Code()) {
    case kPlayStateStopped:
      return "Stopped";
    case kPlayStatePaused:
      return "Paused";
    case kPlayStatePlaying:
      return "Playing";
    case kPlayStateBuffering:
      return "Buffering";
    case kPlayStateMediaEnded:
      return "Media ended";
    case kPlayStateTransitioning:
      return "Connecting";
    case kPlayStateReady:
      // Code() uses the ready code for a song that cannot be played, so the stored failure reason
      // is shown in brackets.
      return "Cannot play (" + m.failure + ")";
    default:
      return "";
  }
}

int MpvMediaControl::PlayState() const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  if (!m.mpv) return kPlayStateUndefined;
  // The code is taken before the phase changes, so the read that sees the end still returns 8 and
  // the next read returns stopped.
  const int code = m.Code();
  // The end is reported once; from then on the player counts as stopped.
  if (m.phase == Phase::kEnded) m.phase = Phase::kStopped;
  return code;
}

}  // namespace orvane
