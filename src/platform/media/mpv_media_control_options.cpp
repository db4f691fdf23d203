// MpvMediaControl's start: the options libmpv is given and the properties
// it is asked to report.

#include <mpv/client.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/mpv_library.h"
#include "platform/media/mpv_media_control_parts.h"

namespace orvane {
namespace mpv_parts {

// The proxy for a stream, chosen as libcurl chooses it for every other request
// of the program: https_proxy (or HTTPS_PROXY) for https, http_proxy for http,
// all_proxy (or ALL_PROXY) for either when that one is unset. FFmpeg itself
// reads only http_proxy, for both schemes; "direct" is no http:// address, so
// it takes no proxy at all where libcurl would not either. no_proxy is read
// by both.
std::string StreamProxyFor(const std::string& url) {
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  const bool https = url.size() >= 8 && (url.compare(0, 8, "https://") == 0 ||
                                         url.compare(0, 8, "HTTPS://") == 0);
  std::string proxy = https ? env("https_proxy") : env("http_proxy");
  if (proxy.empty() && https) proxy = env("HTTPS_PROXY");
  if (proxy.empty()) proxy = env("all_proxy");
  if (proxy.empty()) proxy = env("ALL_PROXY");
  if (proxy.empty()) return "direct";
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace mpv_parts

namespace {

using namespace mpv_parts;

struct ObservedSpec {
  Observed id;
  const char* name;
  mpv_format format;
};
constexpr ObservedSpec kObserved[] = {
    {kTimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {kDuration, "duration", MPV_FORMAT_DOUBLE},
    {kPause, "pause", MPV_FORMAT_FLAG},
    {kCoreIdle, "core-idle", MPV_FORMAT_FLAG},
    {kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {kCacheBufferingState, "cache-buffering-state", MPV_FORMAT_INT64},
    {kIdleActive, "idle-active", MPV_FORMAT_FLAG},
    {kEofReached, "eof-reached", MPV_FORMAT_FLAG},
    {kVolume, "volume", MPV_FORMAT_DOUBLE},
    {kMute, "mute", MPV_FORMAT_FLAG},
    {kMetadata, "metadata", MPV_FORMAT_NODE},
    {kAudioBitrate, "audio-bitrate", MPV_FORMAT_DOUBLE},
    {kSeeking, "seeking", MPV_FORMAT_FLAG},
};

void SetOption(mpv_handle* mpv, const char* name, const char* value) {
  // An option this libmpv build does not know is not worth failing for.
  Mpv().set_option_string(mpv, name, value);
}

// The CA bundle for https streams: the one asked for, else the system's, where
// libcurl finds it too (Debian and its kin; Fedora's place after it). Empty
// when there is none: libmpv then asks the TLS library for the system's trust.
std::string TrustedCertificates(const std::string& wanted) {
  if (!wanted.empty()) return wanted;
  for (const char* bundle :
       {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
    if (::access(bundle, R_OK) == 0) return bundle;
  }
  return {};
}

}  // namespace

bool MpvMediaControl::Impl::Start() {
  if (startTried) return mpv != nullptr;
  startTried = true;
  // libmpv refuses to start under any other numeric locale.
  std::setlocale(LC_NUMERIC, "C");
  if (!Mpv().loaded) return false;
  mpv_handle* core = Mpv().create();
  if (!core) return false;
  SetOption(core, "config", "no");
  SetOption(core, "terminal", "no");
  SetOption(core, "idle", "yes");  // stay alive between songs
  SetOption(core, "ytdl", "no");
  SetOption(core, "load-scripts", "no");
  // The built-in scripts are not covered by load-scripts: each would run a
  // Lua interpreter on a thread of its own for the whole run, to serve a
  // statistics page, a console and profiles that nothing here shows or uses.
  SetOption(core, "load-stats-overlay", "no");
  SetOption(core, "load-osd-console", "no");
  SetOption(core, "load-auto-profiles", "no");
  SetOption(core, "osc", "no");
  SetOption(core, "input-default-bindings", "no");
  SetOption(core, "vid", "no");
  SetOption(core, "vo", "null");
  SetOption(core, "audio-display", "no");
  SetOption(core, "audio-client-name", "Orvane");
  SetOption(core, "audio-fallback-to-null", "yes");
  // A playlist fetched from the network may not point at local files.
  SetOption(core, "load-unsafe-playlists", "no");
  // A song is one audio file. libmpv's own playlist reader takes a playlist of
  // any size whole (2,000,000 entries: over a gigabyte) and follows entries
  // that lead back to it for ever; FFmpeg's readers of playlists and
  // manifests (HLS, DASH, concat) open further addresses of their own. So
  // only FFmpeg's readers of audio files are used, and those, and the network
  // reader of the stream, may reach nothing but the network: a playlist
  // behind a stream URL fails like any unplayable song.
  SetOption(core, "demuxer", "lavf");
  SetOption(core, "demuxer-lavf-o",
            "format_whitelist=[mp3,mov,aac,ogg,flac,wav],"
            "protocol_whitelist=[http,https,tcp,tls,httpproxy]");
  SetOption(core, "stream-lavf-o", "protocol_whitelist=[http,https,tcp,tls,httpproxy]");
  // libmpv takes any certificate unless told otherwise; a stream is checked
  // like every other request: against the system's store, names included.
  SetOption(core, "tls-verify", "yes");
  const std::string caFile = TrustedCertificates(settings.caFile);
  if (!caFile.empty()) SetOption(core, "tls-ca-file", caFile.c_str());
  if (settings.nullAudio) SetOption(core, "ao", "null");
  SetOption(core, "volume-max", "100");
  SetOption(core, "network-timeout",
            std::to_string(std::max(1, settings.networkTimeoutSeconds)).c_str());
  // Songs are a few megabytes (128 kbit/s: about 1 MB a minute): hold the
  // whole stream once read, so a network hiccup mid-song does not stop it,
  // start at once, and after running dry wait for a second's worth before
  // going on. The cap keeps a stream that never ends (or a 100 MB body that
  // claims to be a song) from growing the process.
  SetOption(core, "cache", "yes");
  SetOption(core, "demuxer-max-bytes", "12MiB");
  SetOption(core, "demuxer-max-back-bytes", "2MiB");
  SetOption(core, "cache-pause-initial", "no");
  SetOption(core, "cache-pause-wait", "1");
  {
    // What was set before the first song.
    std::lock_guard lock(mu);
    SetOption(core, "volume", std::to_string(std::lround(volume)).c_str());
    SetOption(core, "mute", mute ? "yes" : "no");
  }
  if (Mpv().initialize(core) < 0) {
    Mpv().terminate_destroy(core);
    return false;
  }
  for (const ObservedSpec& observed : kObserved)
    Mpv().observe_property(core, observed.id, observed.name, observed.format);
  {
    std::lock_guard lock(mu);
    mpv = core;
    stallLimit = std::chrono::seconds(std::max(0, settings.stallSeconds));
  }
  events = std::thread([this] { Run(); });
  return true;
}

}  // namespace orvane
