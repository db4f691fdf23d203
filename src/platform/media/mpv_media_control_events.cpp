// MpvMediaControl's event thread: blocks in mpv_wait_event and folds every
// event and observed property into the record.

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/formats/text.h"
#include "platform/media/mpv_library.h"
#include "platform/media/mpv_media_control_parts.h"

namespace orvane {
namespace {

// Only string values are kept, under lowercased keys, so "Title" and "TITLE" fold into one entry;
// the later one in the list wins. Anything that is not a map gives an empty map.
std::map<std::string, std::string> MetadataFrom(const mpv_node& node) {
  std::map<std::string, std::string> out;
  if (node.format != MPV_FORMAT_NODE_MAP || !node.u.list) return out;
  const mpv_node_list& list = *node.u.list;
  for (int i = 0; i < list.num; ++i)
    if (list.values[i].format == MPV_FORMAT_STRING && list.keys[i] && list.values[i].u.string)
      out[AsciiLowerCopy(list.keys[i])] = list.values[i].u.string;
  return out;
}

// Returns 0 when loadfile's result carries no entry id. OnEvent reads 0 as "adopt the next
// START_FILE".
std::int64_t EntryIdFrom(const mpv_node& result) {
  if (result.format != MPV_FORMAT_NODE_MAP || !result.u.list) return 0;
  const mpv_node_list& list = *result.u.list;
  for (int i = 0; i < list.num; ++i)
    if (list.keys[i] && std::string_view(list.keys[i]) == "playlist_entry_id" &&
        list.values[i].format == MPV_FORMAT_INT64)
      return list.values[i].u.int64;
  return 0;
}

}  // namespace

using namespace mpv_parts;

void MpvMediaControl::Impl::OnEvent(const mpv_event& e) {
  switch (e.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
      OnLoadReply(e);
      break;
    case MPV_EVENT_START_FILE: {
      auto id = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
      // A START_FILE is adopted only once the load reply has come back, and only when the entry is
      // still unknown (0) or is the one the reply named. The start of any other entry, such as one
      // a stop left behind, leaves the record alone.
      if (phase == Phase::kLoading && !replyPending && (entry == 0 || entry == id)) {
        entry = id;
        entryStarted = true;
      }
      break;
    }
    case MPV_EVENT_FILE_LOADED:
      if (phase == Phase::kLoading && entryStarted) {
        phase = Phase::kOpened;
        // Opening a file counts as one buffering. Later stalls add to the count in the
        // paused-for-cache case.
        ++bufferingCount;
        // A song may report the same duration and tags as the one before, and
        // then no property change follows: ask once for this file's own.
        Mpv().get_property_async(mpv, ReplyId(generation, kDurationReply), "duration",
                                 MPV_FORMAT_DOUBLE);
        Mpv().get_property_async(mpv, ReplyId(generation, kMetadataReply), "metadata",
                                 MPV_FORMAT_NODE);
      }
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      // PLAYBACK_RESTART also follows each seek. Restamping positionAt restarts Reading's
      // extrapolation from the newest position.
      if (FileOpen() && entryStarted) {
        phase = Phase::kRunning;
        positionAt = Clock::now();
      }
      break;
    case MPV_EVENT_END_FILE:
      OnEndFile(*static_cast<const mpv_event_end_file*>(e.data));
      break;
    case MPV_EVENT_PROPERTY_CHANGE:
      OnProperty(e.reply_userdata, *static_cast<const mpv_event_property*>(e.data));
      break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
      OnGetReply(e);
      break;
    default:
      break;
  }
}

void MpvMediaControl::Impl::OnLoadReply(const mpv_event& e) {
  // Only the current generation's load reply counts. At generation 5 the tag is 5<<8|1 = 1281, so
  // a late reply from generation 4 (1025) is dropped.
  if (!replyPending || e.reply_userdata != ReplyId(generation, kLoadReply)) return;
  replyPending = false;
  if (e.error < 0) {
    Fail(Mpv().error_string(e.error));
    return;
  }
  // When the reply names no entry, this stores 0, and the next START_FILE is adopted.
  entry = EntryIdFrom(static_cast<const mpv_event_command*>(e.data)->result);
}

void MpvMediaControl::Impl::OnEndFile(const mpv_event_end_file& end) {
  // The end of another entry is ignored, for example the previous song that "replace" ends. So is
  // any end that comes before the load reply or while our file is not active. Without this check,
  // a new song would be marked ended by the old one's end.
  if (replyPending || !OurFileActive() || end.playlist_entry_id != entry) return;
  switch (end.reason) {
    case MPV_END_FILE_REASON_EOF:
      phase = Phase::kEnded;
      entryStarted = false;
      break;
    case MPV_END_FILE_REASON_ERROR:
      Fail(Mpv().error_string(end.error));
      break;
    case MPV_END_FILE_REASON_REDIRECT:
      // A playlist in place of the stream. None is followed (see the options):
      // should one get through all the same, it ends the song.
      StopPlayback();
      Fail("a playlist, not a song");
      break;
    default:
      // Stops, quits and other reasons leave the song stopped, not failed.
      phase = Phase::kStopped;
      entryStarted = false;
      break;
  }
}

void MpvMediaControl::Impl::OnGetReply(const mpv_event& e) {
  // The tags carry the generation from FILE_LOADED's time. A reply from before a later load
  // differs in its upper bits, so it matches neither test below.
  if (e.error < 0 || !FileOpen()) return;
  const auto& p = *static_cast<const mpv_event_property*>(e.data);
  if (e.reply_userdata == ReplyId(generation, kDurationReply) && p.format == MPV_FORMAT_DOUBLE)
    duration = *static_cast<const double*>(p.data);
  if (e.reply_userdata == ReplyId(generation, kMetadataReply) && p.format == MPV_FORMAT_NODE)
    metadata = MetadataFrom(*static_cast<const mpv_node*>(p.data));
}

void MpvMediaControl::Impl::OnProperty(std::uint64_t id, const mpv_event_property& p) {
  // has is false when the property is unavailable. flag() then reads false, and real() is never
  // called.
  const bool has = p.format != MPV_FORMAT_NONE && p.data != nullptr;
  auto flag = [&] { return has && p.format == MPV_FORMAT_FLAG && *static_cast<int*>(p.data); };
  auto real = [&] { return *static_cast<double*>(p.data); };
  switch (id) {  // properties of the player, whatever is loaded
    case kPause:
      // The song stood still until now: it plays on from here.
      if (pause != flag()) positionAt = Clock::now();
      pause = flag();
      return;
    case kVolume:
      if (has && p.format == MPV_FORMAT_DOUBLE) volume = real();
      return;
    case kMute:
      mute = flag();
      return;
    case kCoreIdle:
      coreIdle = flag();
      return;
    case kIdleActive:
      idleActive = flag();
      return;
    default:
      break;
  }
  // Properties of the file: only ours, and a value that has gone away at the
  // end of the file keeps its last reading.
  if (!OurFileActive()) return;
  switch (id) {
    case kTimePos:
      if (has && p.format == MPV_FORMAT_DOUBLE) {
        // A negative time-pos is read as 0.
        position = std::max(0.0, real());
        positionAt = Clock::now();
      }
      break;
    case kDuration:
      if (has && p.format == MPV_FORMAT_DOUBLE) duration = real();
      break;
    case kAudioBitrate:
      // A bitrate of zero or less keeps the last reading.
      if (has && p.format == MPV_FORMAT_DOUBLE && real() > 0) bitrate = real();
      break;
    case kMetadata:
      if (has && p.format == MPV_FORMAT_NODE)
        metadata = MetadataFrom(*static_cast<const mpv_node*>(p.data));
      break;
    case kPausedForCache: {
      bool now = flag();
      // A stall is counted only on the change to true, and only while running. The stall at
      // opening was already counted at FILE_LOADED.
      if (now && !pausedForCache && phase == Phase::kRunning) ++bufferingCount;
      if (now != pausedForCache) positionAt = Clock::now();
      pausedForCache = now;
      break;
    }
    case kCacheBufferingState:
      if (has && p.format == MPV_FORMAT_INT64)
        cacheFill = static_cast<int>(
            std::clamp<std::int64_t>(*static_cast<std::int64_t*>(p.data), 0, 100));
      break;
    case kSeeking:
      if (seeking != flag()) positionAt = Clock::now();
      seeking = flag();
      break;
    default:
      break;
  }
}

void MpvMediaControl::Impl::CheckStall(Clock::time_point now) {
  const int code = Code();
  // Waiting means loading or buffering while the user has not paused. A stallLimit of 0 or less
  // turns the check off.
  const bool waiting = !pause && (code == kPlayStateTransitioning || code == kPlayStateBuffering);
  if (!waiting || stallLimit.count() <= 0) {
    waitingSince.reset();
    return;
  }
  // The clock starts at the first waiting check. Any check that is not waiting resets it, so the
  // limit covers one unbroken wait. With a 20 s limit, the song fails on the first check at least
  // 20 s after the wait began.
  if (!waitingSince) waitingSince = now;
  if (now - *waitingSince < stallLimit) return;
  waitingSince.reset();
  StopPlayback();
  Fail("no data");
}

void MpvMediaControl::Impl::Run() {
  for (;;) {
    // Woken at least twice a second, so a stall is noticed without events.
    mpv_event* e = Mpv().wait_event(mpv, 0.5);
    std::lock_guard lock(mu);
    // The event is taken before the lock is held. A quit set meanwhile is seen at the latest after
    // one 0.5 s wait, and the pending event is then dropped.
    if (quitting || e->event_id == MPV_EVENT_SHUTDOWN) return;
    OnEvent(*e);
    CheckStall(Clock::now());
  }
}

}  // namespace orvane
