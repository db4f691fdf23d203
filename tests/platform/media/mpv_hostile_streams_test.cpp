// MpvMediaControl given stream URLs whose answers are not songs but playlists
// made to hurt: a huge one, one that names itself, one nested in another, and
// HLS streams that point at local files. Each must end as a song that cannot
// be played (the lyric tick moves on), without following the entries and
// without opening a local file.
#include <netdb.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/raw_server.h"
#include "platform/media/mpv_media_control.h"
#include "station/station.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using orvane::testing::RawServer;
using station::Endpoint;
using station::Station;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string Ok(const std::string& type, const std::string& body) {
  return RawServer::Response("200 OK\r\nContent-Type: " + type + "\r\n", body);
}

// A local file whose every open is seen, through inotify.
class WatchedFile {
 public:
  // The directory name joins the process id and the file name, so separate test processes and
  // separate watched files never share one. The file is written and closed before the watch is
  // added, so creating it is not recorded as an open.
  explicit WatchedFile(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-streams-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(dir_);
    path_ = dir_ / name;
    std::ofstream(path_) << std::string(16, 'k');
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd_, path_.c_str(), IN_OPEN);
  }
  ~WatchedFile() {
    ::close(fd_);
    std::filesystem::remove_all(dir_);
  }
  std::string Url() const { return "file://" + path_.string(); }
  // The descriptor is non-blocking: with no events pending, read fails, n is negative and the loop
  // never runs, so the answer is false. Each record is an inotify_event followed by len bytes of
  // name, so stepping by their sum walks the buffer. Events read here are consumed, so a later
  // call sees only newer opens.
  bool Opened() const {
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(fd_, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & IN_OPEN) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return false;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
  int fd_ = -1;
};

TEST(MpvHostileStreams, PlaylistsInPlaceOfASongAreNotFollowed) {
  Station station;
  ASSERT_TRUE(station.Start());
  const std::string song = station.BaseUrl() + "/audio/" + Station::Songs()[0].audioFile;
  RawServer server;

  // Every entry names the station's song, so any entry that was followed would show up in the
  // station's audio requests.
  std::string huge = "#EXTM3U\n";
  for (int i = 0; i < 20000; ++i) huge += song + "\n";
  // These URLs are built before the routes exist because the playlists' own text must contain
  // them.
  const std::string self = server.Url("/self.m3u");
  const std::string nested = server.Url("/outer.m3u");

  struct Case {
    const char* name;
    std::string path;
    std::string response;
  };
  const Case cases[] = {
      {"an m3u of 20,000 songs", "/huge.m3u", Ok("audio/x-mpegurl", huge)},
      {"an m3u naming itself", "/self.m3u", Ok("audio/x-mpegurl", "#EXTM3U\n" + self + "\n")},
      {"an m3u naming another", "/outer.m3u",
       Ok("audio/x-mpegurl", "#EXTM3U\n" + server.Url("/inner.m3u") + "\n")},
      {"a pls naming a song", "/one.pls",
       Ok("audio/x-scpls", "[playlist]\nNumberOfEntries=1\nFile1=" + song + "\n")},
  };
  // The inner playlist has no case of its own, so it can only be requested by following the outer
  // one, which the request count forbids.
  server.Route("/inner.m3u", Ok("audio/x-mpegurl", "#EXTM3U\n" + song + "\n"));
  for (const Case& c : cases) server.Route(c.path, c.response);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpvMediaControl control(MpvSettings{.nullAudio = true});
    // Requests are counted before loading, so the difference below covers this case alone.
    const std::size_t asked = server.Requests().size();
    control.SetUrl(server.Url(c.path));
    int state = -1;
    EXPECT_TRUE(WaitFor([&] { return (state = control.PlayState()) == kPlayStateReady; }, 15s))
        << "last state " << state;
    std::this_thread::sleep_for(300ms);  // whatever would follow has had its chance
    EXPECT_EQ(control.PlayState(), kPlayStateReady);
    // One load per SetUrl: a count above one would mean a playlist entry was loaded as a new item.
    EXPECT_EQ(control.LoadRequests(), 1);
    EXPECT_LE(server.Requests().size() - asked, 2u);  // the playlist itself (probed and read), nothing it names
    EXPECT_TRUE(station.Requests(Endpoint::Audio).empty());
  }
}

TEST(MpvHostileStreams, HlsNamingLocalFilesOpensNone) {
  RawServer server;
  Station station;
  ASSERT_TRUE(station.Start());
  const std::string segment = station.BaseUrl() + "/audio/" + Station::Songs()[0].audioFile;
  // Names FFmpeg's HLS reader takes from a file: URL by default.
  WatchedFile key("key.aac");
  WatchedFile part("part.ts");
  WatchedFile variant("variant.m3u8");
  {
    // The watch itself sees an open.
    WatchedFile probe("probe.aac");
    std::ifstream(probe.Url().substr(std::string("file://").size()));
    ASSERT_TRUE(probe.Opened());
  }

  const std::string head = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
  struct Case {
    const char* name;
    // Cases hold references; the watched files declared above outlive the array.
    const WatchedFile& file;
    std::string playlist;
  };
  const Case cases[] = {
      {"key URI", key,
       head + "#EXT-X-KEY:METHOD=AES-128,URI=\"" + key.Url() + "\"\n#EXTINF:5,\n" + segment +
           "\n#EXT-X-ENDLIST\n"},
      {"segment", part, head + "#EXTINF:5,\n" + part.Url() + "\n#EXT-X-ENDLIST\n"},
      {"variant", variant,
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\n" + variant.Url() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/live.m3u8", Ok("application/vnd.apple.mpegurl", c.playlist));
    // The three-second stall limit bounds how long a case that hangs on a segment takes to give
    // up.
    MpvMediaControl control(MpvSettings{.nullAudio = true, .stallSeconds = 3});
    control.SetUrl(server.Url("/live.m3u8"));
    EXPECT_TRUE(WaitFor(
        [&] {
          const int state = control.PlayState();
          return state == kPlayStateReady || state == kPlayStateStopped;
        },
        15s));
    // Each case watches a different file, so opens during earlier cases cannot count here.
    EXPECT_FALSE(c.file.Opened());
  }
}

// True when `host` resolves to 127.0.0.1, where the station listens.
bool ResolvesToStation(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  bool station = false;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
    station |= reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr ==
               htonl(INADDR_LOOPBACK);
  ::freeaddrinfo(found);
  return station;
}

TEST(MpvHostileStreams, StreamsNeverReachTheLocalNetworkWhenRefused) {
  Station station;
  ASSERT_TRUE(station.Start());
  std::string rest = ":";
  rest += std::to_string(station.port()) + "/audio/" + Station::Songs()[0].audioFile;
  // One byte is held back so the name stays terminated even if gethostname truncates it.
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  // A name only the resolver knows to be local: looked up off the caller's thread.
  const bool nameIsLocal = ResolvesToStation(name);

  // Four spellings of one address: dotted, the name localhost, the single decimal 2130706433 (127
  // × 16777216 + 1), and an IPv4-mapped IPv6 literal.
  std::vector<std::string> urls = {"http://127.0.0.1" + rest, "http://localhost" + rest,
                                   "http://2130706433" + rest, "http://[::ffff:127.0.0.1]" + rest};
  if (nameIsLocal) urls.push_back("http://" + std::string(name) + rest);
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    MpvMediaControl control(MpvSettings{.nullAudio = true, .allowLocalAddresses = false});
    control.SetUrl(url);
    // A refused URL settles in Ready, the state in which the lyric tick moves on.
    EXPECT_TRUE(WaitFor([&] { return control.PlayState() == kPlayStateReady; }, 10s));
    EXPECT_EQ(control.StatusText(), "Cannot play (a local address)");
  }
  // The pause gives any late connection time to reach the station before it is checked for audio
  // requests.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(station.Requests(Endpoint::Audio).empty());

  // Allowed, the same name plays: the refusals above were the rule's.
  if (!nameIsLocal) GTEST_SKIP() << "the host name does not resolve to 127.0.0.1 here";
  // Default settings allow local addresses, so this control may reach the same host the refusals
  // above were denied.
  MpvMediaControl allowed(MpvSettings{.nullAudio = true});
  allowed.SetUrl("http://" + std::string(name) + rest);
  EXPECT_TRUE(WaitFor([&] { return allowed.PlayState() == kPlayStatePlaying; }, 10s));
}

}  // namespace
}  // namespace orvane
