#include "station/station.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "station/station_faults.h"
#include "station/station_fixtures.h"
#include "station/station_listener.h"

namespace orvane::station {
namespace {

using Clock = std::chrono::steady_clock;

// The length declared for the Huge fault (100 MiB). The body is made from a repeated chunk, so it
// is never held in memory as a whole.
constexpr std::size_t kHugeBodyBytes = 100u * 1024u * 1024u;
// The width and height that HugeCover headers claim.
constexpr int kHugeCoverSide = 60000;
// The largest picture a cover may be, and as many scans as 220 KB hold.
constexpr int kBombSide = 8192;
constexpr int kBombScans = 20000;

// Made once (the PNG takes a second to deflate), when the fault is set, so
// that the request itself is answered at once.
const std::string& BigCoverBytes() {
  // A function-local static is built on the first call only, and its initialization is
  // thread-safe.
  static const std::string bytes = LargeJpeg(kBombSide);
  return bytes;
}
const std::string& PngBombBytes() {
  static const std::string bytes = PngBomb(kBombSide);
  return bytes;
}

// ServeCover answers only these faults itself and leaves every other fault on the Cover endpoint
// to Answer.
bool IsCoverFault(Fault f) {
  return f == Fault::CorruptCover || f == Fault::HugeCover || f == Fault::ScanBomb ||
         f == Fault::BigCover || f == Fault::PngBomb || f == Fault::SvgCover;
}

// Used to filter recorded requests by endpoint. It never returns Report, and "/" gives nullopt, so
// root requests match no endpoint.
std::optional<Endpoint> EndpointOf(const std::string& path) {
  if (path == "/j/v2/channel_info") return Endpoint::ChannelInfo;
  if (path == "/j/v2/playlist") return Endpoint::Playlist;
  if (path == "/j/v2/lyric") return Endpoint::Lyric;
  if (path.starts_with("/subject/") || path.starts_with("/musician/")) return Endpoint::AlbumPage;
  if (path.starts_with("/covers/")) return Endpoint::Cover;
  if (path.starts_with("/audio/")) return Endpoint::Audio;
  if (path == "/cookies") return Endpoint::Cookies;
  return std::nullopt;
}

std::string ContentTypeOf(const std::string& file) {
  if (file.ends_with(".jpg")) return "image/jpeg";
  if (file.ends_with(".png")) return "image/png";
  if (file.ends_with(".mp3")) return "audio/mpeg";
  if (file.ends_with(".m4a")) return "audio/mp4";
  return "application/octet-stream";
}

}  // namespace

struct Station::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<bool> stopping{false};
  int port = 0;

  mutable std::mutex mutex;
  std::map<Endpoint, FaultSpec> faults;
  std::map<std::string, std::size_t> nextSongOfChannel;
  std::deque<std::string> queuedSids;
  std::vector<std::string> cookieLines;
  // Read under the mutex when a SvgCover answer is made, so SetSvgReference takes effect on the
  // next request.
  std::string svgReference = FixtureDirectory() + "/covers/cover-b.png";
  std::vector<RecordedRequest> requests;
  std::map<std::string, std::string> fileCache;
  ListenerDesk listener;

  // Only meaningful after Start; before that the port is 0.
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

  // Sleeps up to `ms`, waking early when the station stops. False once stopping.
  bool SleepUnlessStopping(int ms) {
    // Polls every 5 ms, so Stop is noticed within about one poll, even during a long Delay or
    // Drip.
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      if (stopping) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping;
  }

  // Empty results are not cached, so a missing fixture (or an empty one, which NotFound treats the
  // same way) is read again on every request.
  std::string File(const std::string& relative) {
    std::lock_guard lock(mutex);
    auto found = fileCache.find(relative);
    if (found != fileCache.end()) return found->second;
    std::string bytes = ReadFixture(relative);
    if (!bytes.empty()) fileCache[relative] = bytes;
    return bytes;
  }

  // The fault for this request, counted; None once its `times` are used up.
  FaultSpec TakeFault(Endpoint endpoint) {
    std::lock_guard lock(mutex);
    auto found = faults.find(endpoint);
    if (found == faults.end() || found->second.fault == Fault::None) return {};
    FaultSpec rule = found->second;
    if (found->second.times > 0 && --found->second.times == 0) faults.erase(found);
    return rule;
  }

  // Copies the request outside the lock and pushes it under the lock. A repeated query key keeps
  // only its first value, because map emplace does not overwrite.
  void Record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [key, value] : req.params) r.params.emplace(key, value);
    for (const auto& [key, value] : req.headers) r.headers.emplace(key, value);
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
  }

  // Queued sids come first, and unknown ones are dropped silently. Otherwise round robin per
  // channel, with a new channel starting at 0. Example with 3 songs: next 2 gives songs[2] and
  // wraps next to 0.
  const SongFixture& NextSong(const std::string& channel) {
    const auto& songs = Station::Songs();
    std::lock_guard lock(mutex);
    while (!queuedSids.empty()) {
      std::string sid = queuedSids.front();
      queuedSids.pop_front();
      if (const SongFixture* song = FindSong(sid)) return *song;
    }
    std::size_t& next = nextSongOfChannel[channel];
    const SongFixture& song = songs[next % songs.size()];
    next = (next + 1) % songs.size();
    return song;
  }

  // Answers with `body` as the endpoint's fault (if any) says.
  void Answer(Endpoint endpoint, const httplib::Request& req, httplib::Response& res,
              std::string body, const std::string& contentType) {
    // A cover or audio fault that reaches this point (for example, one set on another endpoint)
    // still uses up one of its times, and the body is sent unchanged.
    FaultSpec rule = TakeFault(endpoint);
    switch (rule.fault) {
      case Fault::None:
      case Fault::CorruptCover:  // cover and audio faults are answered by their handlers
      case Fault::HugeCover:
      case Fault::ScanBomb:
      case Fault::BigCover:
      case Fault::PngBomb:
      case Fault::SvgCover:
      case Fault::StreamHalf:
      case Fault::PlaylistBomb:
      case Fault::SelfPlaylist:
        res.set_content(std::move(body), contentType.c_str());
        return;
      case Fault::Delay:
        // The result of the sleep is ignored, so the body is still set when Stop cuts the delay
        // short.
        SleepUnlessStopping(rule.delayMs);
        res.set_content(std::move(body), contentType.c_str());
        return;
      case Fault::Hang:
        // Nothing at all is sent, not even the status line, until Stop.
        while (SleepUnlessStopping(50)) {
        }
        // Set only after Stop, while the server is already shutting down.
        res.status = 503;
        return;
      case Fault::Drip:
        // A delayMs of zero or less falls back to one byte a second.
        Drip(res, std::move(body), contentType, rule.delayMs > 0 ? rule.delayMs : 1000);
        return;
      case Fault::Reset:
        SendPartThenClose(req, res, std::move(body), contentType, /*reset=*/true);
        return;
      case Fault::Truncated:
        SendPartThenClose(req, res, std::move(body), contentType, /*reset=*/false);
        return;
      case Fault::NotFound:
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
        return;
      case Fault::ServerError:
        res.status = 500;
        res.set_content("<html><body>500 Internal Server Error</body></html>", "text/html");
        return;
      case Fault::Garbage:
        res.set_content(RandomBytes(4096), contentType.c_str());
        return;
      case Fault::Huge:
        Huge(res, std::move(body), contentType);
        return;
    }
  }

  // One byte every `everyMs`.
  void Drip(httplib::Response& res, std::string body, const std::string& contentType,
            int everyMs) {
    // The provider runs after the handler returns, so the body is kept in shared ownership by the
    // lambda.
    auto shared = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(
        shared->size(), contentType.c_str(),
        [this, shared, everyMs](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // The first byte goes out at once, and each later byte waits first. Returning false once
          // stopping aborts the response.
          if (offset > 0 && !SleepUnlessStopping(everyMs)) return false;
          return sink.write(shared->data() + offset, 1);
        });
  }

  // Declares the whole length, sends the first half, then closes (with a TCP
  // reset when `reset`).
  void SendPartThenClose(const httplib::Request& req, httplib::Response& res, std::string body,
                         const std::string& contentType, bool reset) {
    auto shared = std::make_shared<std::string>(std::move(body));
    // Example: an empty body becomes "  ", so half is 1 and at least one byte is sent before the
    // close.
    if (shared->size() < 2) shared->append("  ");
    // Both ports are copied now, because the provider runs later on a worker thread.
    const int localPort = port;
    const int remotePort = req.remote_port;
    res.set_content_provider(
        shared->size(), contentType.c_str(),
        [shared, reset, localPort, remotePort](std::size_t offset, std::size_t,
                                               httplib::DataSink& sink) {
          // Example with 10 bytes: the call at offset 0 writes 5 bytes, and the call at offset 5
          // closes the connection.
          const std::size_t half = shared->size() / 2;
          if (offset < half) return sink.write(shared->data() + offset, half - offset);
          if (reset) ResetConnection(localPort, remotePort);
          return false;  // aborts the response; the server closes the connection
        });
  }

  void Huge(httplib::Response& res, std::string body, const std::string& contentType) {
    auto chunk = std::make_shared<std::string>(std::move(body));
    // An empty body becomes one space, so the doubling loop below ends.
    if (chunk->empty()) *chunk = " ";
    while (chunk->size() < 64 * 1024) *chunk += *chunk;
    res.set_content_provider(
        kHugeBodyBytes, contentType.c_str(),
        [this, chunk](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // Aborts at Stop so that joining does not wait for 100 MiB to be sent.
          if (stopping) return false;
          // Each call writes from the start of the chunk, so the body is the chunk repeated. The
          // third bound makes the total exactly kHugeBodyBytes.
          std::size_t n = std::min({length, chunk->size(), kHugeBodyBytes - offset});
          return sink.write(chunk->data(), n);
        });
  }

  void ServeChannelInfo(const httplib::Request& req, httplib::Response& res) {
    Answer(Endpoint::ChannelInfo, req, res, ChannelInfoBody(req.get_param_value("id")),
           "application/json; charset=utf-8");
  }

  void ServePlaylist(const httplib::Request& req, httplib::Response& res) {
    const std::string channel = req.get_param_value("channel");
    const std::string type = req.get_param_value("type");
    // A session is judged only from the Cookie request header.
    const bool session = HasValidSession(req.get_header_value("Cookie"));
    constexpr const char* kJson = "application/json; charset=utf-8";
    // Report requests use their own fault slot, so a Playlist fault does not affect reports and a
    // Report fault does not affect playlists.
    const Endpoint endpoint = IsReportType(type) ? Endpoint::Report : Endpoint::Playlist;
    // Refusals still go through Answer, so the endpoint's fault applies to them too.
    if (!session && (IsListenerChannel(channel) || IsReportType(type))) {
      Answer(endpoint, req, res, kNotLoggedIn, kJson);
      return;
    }
    // Every signed-in playlist request gets a fresh Set-Cookie line from the listener desk.
    if (session) res.set_header("Set-Cookie", listener.NextCkLine());
    // Every type, including n, s and b, is reported before the answer is chosen.
    listener.Report(type, req.get_param_value("sid"));
    if (type == "r" || type == "u" || type == "e") {
      Answer(endpoint, req, res, kReportTaken, kJson);
      return;
    }
    // n, s and b: the next song; a signed-in listener never gets a binned one.
    const SongFixture* song = &NextSong(channel);
    // Bounded by the song count, so if every song is binned the loop ends with a binned song. Each
    // retry also uses up a queued sid or advances the channel's position.
    for (std::size_t i = 0; session && listener.Binned(song->sid) && i < Songs().size(); ++i)
      song = &NextSong(channel);
    Answer(endpoint, req, res,
           WithLike(PlaylistBody(*song, BaseUrl()), session && listener.Hearted(song->sid)),
           kJson);
  }

  void ServeLyric(const httplib::Request& req, httplib::Response& res) {
    const SongFixture* song = FindSong(req.get_param_value("sid"));
    // An unknown sid gets a fixed plain-text message instead of a lyric response.
    std::string body = song ? song->lyricResponse : std::string("没有匹配到歌词.");
    Answer(Endpoint::Lyric, req, res, std::move(body), "application/json; charset=utf-8");
  }

  void ServeAlbumPage(const httplib::Request& req, httplib::Response& res) {
    // matches[1] is the digit group captured by the route pattern, compared as a string.
    std::string id = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    for (const AlbumFixture& album : Albums()) {
      if (album.albumId == id) {
        Answer(Endpoint::AlbumPage, req, res, AlbumPageBody(album, BaseUrl()),
               "text/html; charset=utf-8");
        return;
      }
    }
    // Any other id gets a generic page with status 200, not a 404.
    Answer(Endpoint::AlbumPage, req, res,
           "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>musician "
           "page</body></html>\n",
           "text/html; charset=utf-8");
  }

  // Returns true after setting a 404 when the fixture bytes are empty.
  bool NotFound(const std::string& bytes, httplib::Response& res) {
    if (!bytes.empty()) return false;
    res.status = 404;
    res.set_content("not found", "text/plain");
    return true;
  }

  void ServeCover(const httplib::Request& req, httplib::Response& res) {
    std::string file = req.matches[1];
    std::string bytes = File("covers/" + file);
    if (NotFound(bytes, res)) return;
    std::string type = ContentTypeOf(file);
    // Only taking the fault needs the lock; the answer is made after it, as
    // File() takes the same lock.
    Fault f = Fault::None;
    std::string svg;
    {
      // Only cover faults are taken here; TakeFault would also use up faults that Answer must
      // handle. The SVG reference is copied while the lock is held.
      std::lock_guard lock(mutex);
      auto found = faults.find(Endpoint::Cover);
      if (found != faults.end() && IsCoverFault(found->second.fault)) {
        f = found->second.fault;
        svg = svgReference;
        if (found->second.times > 0 && --found->second.times == 0) faults.erase(found);
      }
    }
    switch (f) {
      case Fault::None:  // Answer() takes and counts any other fault itself.
        break;
      case Fault::CorruptCover:
        // A PNG song is sent a cut of a JPEG cover.
        res.set_content(CutJpegMidScan(type == "image/jpeg" ? bytes : File("covers/cover-a.jpg")),
                        "image/jpeg");
        return;
      case Fault::HugeCover:
        if (type == "image/png") {
          res.set_content(PngClaimingSize(kHugeCoverSide, kHugeCoverSide), "image/png");
        } else {
          res.set_content(JpegClaimingSize(bytes, kHugeCoverSide, kHugeCoverSide), "image/jpeg");
        }
        return;
      case Fault::ScanBomb:
        res.set_content(ScanBombJpeg(kBombSide, kBombScans), "image/jpeg");
        return;
      case Fault::BigCover:
        res.set_content(BigCoverBytes(), "image/jpeg");
        return;
      case Fault::PngBomb:
        res.set_content(PngBombBytes(), "image/png");
        return;
      // Only SvgCover reaches this branch, because IsCoverFault limits `f` to these six faults.
      default:
        res.set_content(SvgReferencing(svg), "image/svg+xml");
        return;
    }
    // Reached only with no cover fault; Answer then takes any other fault set on Cover.
    Answer(Endpoint::Cover, req, res, std::move(bytes), type);
  }

  void ServeAudio(const httplib::Request& req, httplib::Response& res) {
    std::string file = req.matches[1];
    // Read before the lock is taken, because File() locks the same non-recursive mutex.
    std::string bytes = File("audio/" + file);
    if (NotFound(bytes, res)) return;
    std::string type = ContentTypeOf(file);
    {
      std::lock_guard lock(mutex);
      auto found = faults.find(Endpoint::Audio);
      if (found != faults.end() && found->second.fault == Fault::StreamHalf) {
        if (found->second.times > 0 && --found->second.times == 0) faults.erase(found);
        auto shared = std::make_shared<std::string>(std::move(bytes));
        // Declares the full length, writes only the first half, then returns false to end the
        // response, without the reset option that SendPartThenClose has.
        res.set_content_provider(
            shared->size(), type.c_str(),
            [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              const std::size_t half = shared->size() / 2;
              if (offset >= half) return false;
              return sink.write(shared->data() + offset, half - offset);
            });
        return;
      }
      if (found != faults.end() && (found->second.fault == Fault::PlaylistBomb ||
                                    found->second.fault == Fault::SelfPlaylist)) {
        const bool bomb = found->second.fault == Fault::PlaylistBomb;
        if (found->second.times > 0 && --found->second.times == 0) faults.erase(found);
        // The entry is this same URL, so a client that follows it asks again and is answered by
        // the same fault while its times last.
        const std::string self = "http://127.0.0.1:" + std::to_string(port) + req.path;
        if (!bomb) {
          res.set_content("#EXTM3U\n" + self + "\n", "audio/x-mpegurl");
          return;
        }
        // Made a block at a time, so the station itself stays small.
        constexpr long kEntries = 2'000'000;
        constexpr long kPerBlock = 10'000;
        // The counter is shared because the provider lambda may be copied between calls.
        auto next = std::make_shared<long>(0);  // the next block to send
        res.set_chunked_content_provider(
            "audio/x-mpegurl", [self, next](std::size_t, httplib::DataSink& sink) {
              const long block = (*next)++;
              if (block * kPerBlock >= kEntries) {
                sink.done();
                return true;
              }
              std::string text = block == 0 ? "#EXTM3U\n" : "";
              for (long i = 0; i < kPerBlock; ++i) text += self + "\n";
              return sink.write(text.data(), text.size());
            });
        return;
      }
    }
    Answer(Endpoint::Audio, req, res, std::move(bytes), type);
  }

  void ServeCookies(const httplib::Request& req, httplib::Response& res) {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(mutex);
      // Copied under the lock, so the headers are added without holding it.
      lines = cookieLines;
    }
    // emplace rather than set_header, so several Set-Cookie headers can coexist. They stay on the
    // response even when a fault changes its status.
    for (const std::string& line : lines) res.headers.emplace("Set-Cookie", line);
    Answer(Endpoint::Cookies, req, res, "<html><body>cookies</body></html>",
           "text/html; charset=utf-8");
  }

  // Never goes through Answer, so no fault affects "/". Start's readiness probe relies on this.
  void ServeRoot(const httplib::Request& req, httplib::Response& res) {
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>channel " +
                        req.get_param_value("cid") + "</body></html>\n",
                    "text/html; charset=utf-8");
  }

  void Route(httplib::Server& s) {
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    s.Get("/j/v2/channel_info", [this](Req q, Res r) { ServeChannelInfo(q, r); });
    s.Get("/j/v2/playlist", [this](Req q, Res r) { ServePlaylist(q, r); });
    s.Get("/j/v2/lyric", [this](Req q, Res r) { ServeLyric(q, r); });
    // Subject and musician pages share one handler, and the trailing slash is optional.
    s.Get(R"(/subject/(\d+)/?)", [this](Req q, Res r) { ServeAlbumPage(q, r); });
    s.Get(R"(/musician/(\d+)/?)", [this](Req q, Res r) { ServeAlbumPage(q, r); });
    s.Get(R"(/covers/([A-Za-z0-9._-]+))", [this](Req q, Res r) { ServeCover(q, r); });
    s.Get(R"(/audio/([A-Za-z0-9._-]+))", [this](Req q, Res r) { ServeAudio(q, r); });
    s.Get("/cookies", [this](Req q, Res r) { ServeCookies(q, r); });
    s.Get("/", [this](Req q, Res r) { ServeRoot(q, r); });
  }
};

Station::Station() : impl_(std::make_unique<Impl>()) {}

Station::~Station() {
  Stop();
}

bool Station::Start(int port) {
  // Any running server is stopped first, so a second Start rebinds instead of leaking a thread.
  Stop();
  impl_->stopping = false;
  impl_->server = std::make_unique<httplib::Server>();
  httplib::Server& s = *impl_->server;
  // Hanging and dripping requests each hold a worker; keep plenty free.
  s.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // A kept-alive idle connection holds its worker this long after Stop.
  s.set_keep_alive_timeout(1);
  // Answers go out at once: with Nagle's algorithm a kept-alive client waits
  // for the delayed acknowledgement on every request.
  s.set_tcp_nodelay(true);
  // httplib's default also sets SO_REUSEPORT, which would let a second station
  // share a port that is already taken.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    impl_->Record(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  impl_->Route(s);

  // bind_to_any_port returns the chosen port or -1; a fixed port maps to itself on success and to
  // -1 otherwise.
  int bound =
      port == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    impl_->server.reset();
    return false;
  }
  impl_->port = bound;
  // Captures the server by reference. The server is reset only after this thread is joined in
  // Stop.
  impl_->thread = std::thread([&s] { s.listen_after_bind(); });
  auto deadline = Clock::now() + std::chrono::seconds(5);
  // Waits on the same 5-second deadline that the probe loop below uses.
  while (!s.is_running() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Accepting: the socket was bound and listened on before the thread started,
  // so a connection now queues until the loop picks it up.
  httplib::Client probe("127.0.0.1", bound);
  probe.set_connection_timeout(1, 0);
  while (Clock::now() < deadline) {
    if (probe.Get("/")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ClearRequests();
  // False when the accept loop did not start before the deadline.
  return s.is_running();
}

void Station::Stop() {
  // Does nothing when the server was never started or is already stopped, so the destructor can
  // always call it.
  if (!impl_->server) return;
  // Raised before stop() so that hanging, delayed and dripping handlers wake and release their
  // workers.
  impl_->stopping = true;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
}

int Station::port() const {
  return impl_->port;
}

std::string Station::BaseUrl() const {
  return impl_->BaseUrl();
}

void Station::SetFault(Endpoint endpoint, FaultSpec fault) {
  // The large covers are built here, before the lock and outside any request, so the fault's first
  // request does not pay for them.
  if (fault.fault == Fault::BigCover) BigCoverBytes();
  if (fault.fault == Fault::PngBomb) PngBombBytes();
  std::lock_guard lock(impl_->mutex);
  // None or times 0 removes the rule; a negative times keeps it for every request.
  if (fault.fault == Fault::None || fault.times == 0) {
    impl_->faults.erase(endpoint);
  } else {
    impl_->faults[endpoint] = fault;
  }
}

void Station::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

void Station::QueueSongs(std::vector<std::string> sids) {
  std::lock_guard lock(impl_->mutex);
  for (std::string& sid : sids) impl_->queuedSids.push_back(std::move(sid));
}

void Station::SetSvgReference(std::string href) {
  std::lock_guard lock(impl_->mutex);
  impl_->svgReference = std::move(href);
}

void Station::SetCookieHeaders(std::vector<std::string> lines) {
  std::lock_guard lock(impl_->mutex);
  impl_->cookieLines = std::move(lines);
}

std::vector<RecordedRequest> Station::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Filters a snapshot. Since EndpointOf never gives Report, report requests appear under Playlist
// and Requests(Report) is always empty.
std::vector<RecordedRequest> Station::Requests(Endpoint endpoint) const {
  std::vector<RecordedRequest> matching;
  for (RecordedRequest& r : Requests()) {
    if (EndpointOf(r.path) == endpoint) matching.push_back(std::move(r));
  }
  return matching;
}

void Station::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace orvane::station
