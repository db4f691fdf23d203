// The transfer loop: transfers run on the event loop while coroutines wait
// for them, several at once, over kept connections; a coroutine that goes
// takes its transfer with it at once, a job's deadline caps all its requests,
// and the loop's end leaves nothing running.

#include "platform/net/transfer_loop.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>

#include "http/http_request.h"
#include "platform/async/job.h"
#include "platform/formats/text.h"
#include "platform/net/curl_http_getter.h"
#include "platform/net/curl_request_component.h"
#include "station/station.h"
#include "support/run_task.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using station::Endpoint;
using station::Fault;
using station::Station;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs the event loop until `done` says so; false when 20 s went first.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void RunLoopFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  RunLoopUntil([&] { return clock.elapsed() >= ms; });
}

// A server that takes one connection and its request, and never answers:
// what the client does with the connection afterwards shows here.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (client_ >= 0) ::close(client_);
    ::close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hang"; }

  // True once a request has come in whole; call it while the loop runs.
  bool HasRequest() {
    if (client_ < 0) client_ = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK);
    if (client_ < 0) return false;
    char buf[4096];
    const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
    if (n > 0) request_.append(buf, static_cast<std::size_t>(n));
    return request_.find("\r\n\r\n") != std::string::npos;
  }

  // True when the client closed its end within `ms`; the loop does not run.
  bool SeesClosed(int ms) {
    pollfd p{client_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[256];
    const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

 private:
  int fd_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::string request_;
};

class TransferLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(station_.Start()); }
  std::string PlaylistUrl() const {
    return station_.BaseUrl() + "/j/v2/playlist?channel=-10&kbps=128&type=n";
  }
  std::string CoverUrl() const {
    return station_.BaseUrl() + "/covers/" + Station::Songs()[0].coverFile;
  }
  std::string LyricUrl() const { return station_.BaseUrl() + "/j/v2/lyric?sid=1001&ssid=a1f0"; }
  std::string AlbumUrl() const { return station_.BaseUrl() + "/subject/2170967/"; }
  Station station_;
};

TEST_F(TransferLoopTest, TheEventLoopRunsWhileAnAnswerIsDelayed) {
  station_.SetFault(Endpoint::Playlist, {Fault::Delay, 800});
  HttpRequest request;
  int ticksWhileWaiting = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (RunningTransfers() > 0) ++ticksWhileWaiting;
  });
  tick.start(50);
  request.Open(PlaylistUrl());
  std::string text;
  ASSERT_TRUE(RunTask([&]() -> Task<void> {
    co_await request.AwaitSend();
    text = request.ResponseText();
  }()));
  EXPECT_GT(ticksWhileWaiting, 0) << "the timer never fired while the transfer ran";
  EXPECT_EQ(request.ReadyState(), 4);
  EXPECT_EQ(request.Status(), 200);
  EXPECT_TRUE(ContainsText(text, "\"song\""));
}

TEST_F(TransferLoopTest, ACoverAndALyricAreFetchedAtTheSameTime) {
  station_.SetFault(Endpoint::Cover, {Fault::Delay, 600});
  station_.SetFault(Endpoint::Lyric, {Fault::Delay, 600});
  CurlHttpGetter getter;
  HttpRequest request;
  std::string cover, lyric;
  int mostAtOnce = 0;
  // Named: a coroutine lambda's captures live in the lambda, which must outlast it.
  auto fetchCover = [&]() -> Task<void> { cover = co_await getter.Get(CoverUrl()); };
  auto fetchLyric = [&]() -> Task<void> {
    request.Open(LyricUrl());
    co_await request.AwaitSend();
    lyric = request.ResponseText();
  };
  auto coverJob = Spawn(fetchCover());
  auto lyricJob = Spawn(fetchLyric());
  ASSERT_TRUE(RunLoopUntil([&] {
    mostAtOnce = std::max(mostAtOnce, RunningTransfers());
    return !coverJob->running() && !lyricJob->running();
  }));
  EXPECT_EQ(mostAtOnce, 2);
  EXPECT_EQ(station_.Requests(Endpoint::Cover).size(), 1u);
  EXPECT_FALSE(cover.empty());
  EXPECT_TRUE(ContainsText(lyric, "\"lyric\""));
}

// The job of the waiting coroutine is called off (the window closed): its
// transfer goes at once, the server sees the connection closed, and nothing
// resumes.
TEST_F(TransferLoopTest, ACoroutineThatGoesTakesItsTransferAlong) {
  struct Case {
    const char* name;
    std::function<Task<void>(std::string url, bool& resumed)> wait;
  };
  CurlHttpGetter getter;
  auto request = std::make_shared<HttpRequest>();
  const Case cases[] = {
      {"request object",
       [&](std::string url, bool& resumed) -> Task<void> {
         request->Open(url);
         co_await request->AwaitSend();
         resumed = true;
       }},
      {"cover",
       [&](std::string url, bool& resumed) -> Task<void> {
         co_await getter.Get(url);
         resumed = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentServer server;
    bool resumed = false;
    auto job = Spawn(c.wait(server.Url(), resumed));
    ASSERT_TRUE(RunLoopUntil([&] { return server.HasRequest(); }));
    EXPECT_EQ(RunningTransfers(), 1);
    job->Cancel();
    EXPECT_EQ(RunningTransfers(), 0) << "the transfer outlived its waiter";
    EXPECT_TRUE(server.SeesClosed(2000));
    RunLoopFor(200);
    EXPECT_FALSE(resumed);
  }
  // The request object is left idle and serves the next request.
  request->Open(PlaylistUrl());
  ASSERT_TRUE(RunTask(request->AwaitSend()));
  EXPECT_TRUE(ContainsText(request->ResponseText(), "\"song\""));
}

HttpRequest* g_watched = nullptr;
std::shared_ptr<Job>* g_toCallOff = nullptr;
std::vector<std::int32_t> g_states;
void CallOffWhenTheBodyArrives(std::uintptr_t) {
  g_states.push_back(g_watched->ReadyState());
  if (g_watched->ReadyState() == 3 && g_toCallOff) (*g_toCallOff)->Cancel();
}

// The ready-state handler runs from inside libcurl's callback; calling the
// job off there cuts the transfer while libcurl is still in it.
TEST_F(TransferLoopTest, AReadyStateHandlerMayCallTheJobOffMidBody) {
  station_.SetFault(Endpoint::Playlist, {Fault::Drip, 20});
  HttpRequest request;
  g_watched = &request;
  g_states.clear();
  request.SetReadyStateHandler(&CallOffWhenTheBodyArrives);
  bool resumed = false;
  std::shared_ptr<Job> job;
  g_toCallOff = &job;
  request.Open(PlaylistUrl());
  auto send = [&]() -> Task<void> {
    co_await request.AwaitSend();
    resumed = true;
  };
  job = Spawn(send());
  ASSERT_TRUE(RunLoopUntil([&] { return !job->running(); }));
  RunLoopFor(200);
  g_toCallOff = nullptr;
  EXPECT_FALSE(resumed);
  EXPECT_EQ(RunningTransfers(), 0);
  EXPECT_EQ(g_states, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(request.ReadyState(), 0);

  station_.ClearFaults();
  g_states.clear();
  request.Open(PlaylistUrl());
  ASSERT_TRUE(RunTask(request.AwaitSend()));
  EXPECT_EQ(g_states, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(ContainsText(request.ResponseText(), "\"song\""));
  SetProcessReadyStateHandler(nullptr);
  g_watched = nullptr;
}

CurlHttpGetter* g_getter = nullptr;
std::string g_coverUrl, g_cover;
std::shared_ptr<Job> g_coverJob;
Task<void> FetchTheCover() {
  g_cover = co_await g_getter->Get(g_coverUrl);
}
void FetchTheCoverWhenTheAnswerBegins(std::uintptr_t) {
  if (g_watched->ReadyState() == 2 && !g_coverJob) g_coverJob = Spawn(FetchTheCover());
}

// A transfer started from inside libcurl's callback waits for libcurl to
// return, then runs like any other.
TEST_F(TransferLoopTest, ATransferStartedFromAReadyStateHandlerRuns) {
  CurlHttpGetter getter;
  HttpRequest request;
  g_watched = &request;
  g_getter = &getter;
  g_coverUrl = CoverUrl();
  g_cover.clear();
  g_coverJob.reset();
  request.SetReadyStateHandler(&FetchTheCoverWhenTheAnswerBegins);
  request.Open(PlaylistUrl());
  ASSERT_TRUE(RunTask(request.AwaitSend()));
  ASSERT_TRUE(g_coverJob);
  ASSERT_TRUE(RunLoopUntil([] { return !g_coverJob->running(); }));
  EXPECT_TRUE(ContainsText(request.ResponseText(), "\"song\""));
  EXPECT_FALSE(g_cover.empty());
  SetProcessReadyStateHandler(nullptr);
  g_watched = nullptr;
  g_coverJob.reset();
}

// A user action chains a cover and a lyric against a silent server: the
// first ends at the job's deadline, the second fails at once.
TEST_F(TransferLoopTest, AJobsDeadlineCapsItsChainOfRequests) {
  station_.SetFault(Endpoint::Cover, {Fault::Hang});
  station_.SetFault(Endpoint::Lyric, {Fault::Hang});
  CurlHttpGetter getter;
  auto component = std::make_shared<CurlRequestComponent>();
  HttpRequest request(component);
  FetchResult cover;
  long long firstMs = 0, secondMs = 0;
  JobOptions options;
  options.deadline = Clock::now() + std::chrono::milliseconds(800);
  auto action = [&]() -> Task<void> {
    auto start = Clock::now();
    cover = co_await getter.AwaitFetch(CoverUrl(), kPictureBodyCap);
    firstMs = MsSince(start);
    start = Clock::now();
    request.Open(LyricUrl());
    co_await request.AwaitSend();
    secondMs = MsSince(start);
  };
  auto job = Spawn(action(), std::move(options));
  ASSERT_TRUE(RunLoopUntil([&] { return !job->running(); }));
  EXPECT_EQ(cover.error, FetchError::Timeout);
  EXPECT_GE(firstMs, 700);
  EXPECT_LT(firstMs, 3000) << "the 5 s low-speed limit ran instead of the job's deadline";
  EXPECT_EQ(component->LastError(), FetchError::Timeout);
  EXPECT_LT(secondMs, 500);
  EXPECT_EQ(request.ResponseText(), "");
}

// What a song asks of the station, in the order the sequencer asks it: each
// goes over the connection the playlist opened.
TEST_F(TransferLoopTest, APlaylistItsCoverAlbumPageAndLyricShareOneConnection) {
  CurlHttpGetter getter;
  HttpRequest request;
  std::string playlist, cover, page, lyric;
  const std::uint64_t before = ConnectionsOpened();
  ASSERT_TRUE(RunTask([&]() -> Task<void> {
    request.Open(PlaylistUrl());
    co_await request.AwaitSend();
    playlist = request.ResponseText();
    cover = co_await getter.Get(CoverUrl());
    page = co_await getter.GetPage(AlbumUrl());
    request.Open(LyricUrl());
    co_await request.AwaitSend();
    lyric = request.ResponseText();
  }()));
  EXPECT_EQ(ConnectionsOpened() - before, 1u);
  EXPECT_TRUE(ContainsText(playlist, "\"song\""));
  EXPECT_FALSE(cover.empty());
  EXPECT_TRUE(ContainsText(page, "cid="));
  EXPECT_TRUE(ContainsText(lyric, "\"lyric\""));
}

TEST_F(TransferLoopTest, ShuttingTheLoopDownLeavesNothingRunningAndNothingResumes) {
  SilentServer server;
  CurlHttpGetter getter;
  bool resumed = false;
  auto fetch = [&]() -> Task<void> {
    co_await getter.Get(server.Url());
    resumed = true;
  };
  auto job = Spawn(fetch());
  ASSERT_TRUE(RunLoopUntil([&] { return server.HasRequest(); }));
  ShutDownTransferLoop();
  EXPECT_EQ(RunningTransfers(), 0);
  EXPECT_TRUE(server.SeesClosed(2000));
  RunLoopFor(200);
  EXPECT_FALSE(resumed);
  job->Cancel();  // the program's objects go after the loop: nothing to call back into

  // A later transfer makes a new loop.
  EXPECT_FALSE(RunTask(getter.Get(CoverUrl())).empty());
}

}  // namespace
}  // namespace orvane
