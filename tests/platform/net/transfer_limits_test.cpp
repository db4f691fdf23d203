// The limits every transfer keeps whatever the far end does: the user action's
// deadline across all its requests (a job's deadline: transfer_loop_test), the
// body caps of pages and pictures, and a connect limit that holds with a name
// server that never answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/raw_server.h"
#include "platform/net/action_deadline.h"
#include "platform/net/curl_http_getter.h"
#include "platform/net/curl_request_component.h"
#include "support/run_task.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::RawServer;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(ActionDeadline, CutsEveryRequestOfTheActionAndNothingOutsideIt) {
  RawServer silent(/*accepting=*/false);  // connections land in the backlog, never answered
  CurlHttpGetter getter;
  auto component = std::make_shared<CurlRequestComponent>();
  {
    ActionScope action(800);
    auto start = Clock::now();
    EXPECT_EQ(getter.Fetch(silent.Url("/cover.jpg")).error, FetchError::Timeout);
    const long long first = MsSince(start);
    EXPECT_GE(first, 700);
    EXPECT_LT(first, 3000) << "the 5 s low-speed limit ran instead of the action's deadline";

    // The action has run out: the next request of it fails at once.
    start = Clock::now();
    component->Open("GET", silent.Url("/j/v2/lyric"), false);
    component->Send(std::nullopt);
    EXPECT_LT(MsSince(start), 500);
    EXPECT_EQ(component->LastError(), FetchError::Timeout);
    EXPECT_EQ(component->ResponseText(), "");
    {
      ActionScope nested(10000);  // never outlasts the action around it
      EXPECT_EQ(ActionTimeLeftMs(99999), 0);
    }
  }
  EXPECT_EQ(ActionTimeLeftMs(12345), 12345) << "no action open any more";
}

TEST(BodyCaps, PagesKeepToEightMebibytesPicturesToSixteen) {
  RawServer server;
  const std::string nineMib(9u << 20, 'x');
  server.Route("/big", RawServer::Response("200 OK\r\nContent-Type: text/html\r\n", nineMib));
  CurlHttpGetter getter;
  EXPECT_EQ(RunTask(getter.GetPage(server.Url("/big"))), "") << "a page beyond 8 MiB";
  EXPECT_EQ(RunTask(getter.Get(server.Url("/big"))).size(), nineMib.size())
      << "a picture under 16 MiB";
}

// In a mount namespace of its own, /etc/resolv.conf names a UDP socket that
// reads every query and never answers. Without CURLOPT_QUICK_EXIT libcurl
// waited for the abandoned lookup, and the connect limit doubled or worse.
TEST(SilentNameServer, ConnectLimitHoldsWithTheLookupIncluded) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    auto report = [&](long long ms, int error, int queries) {
      char line[64];
      const int n = std::snprintf(line, sizeof line, "%lld %d %d\n", ms, error, queries);
      (void)!::write(fds[1], line, static_cast<std::size_t>(n));
      ::_exit(0);
    };
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      report(-1, 0, 0);
    const int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    // An address of the loopback net that no other run of this test holds.
    const std::string address = "127.83." + std::to_string(1 + ::getpid() % 250) + ".53";
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::bind(dns, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) report(-1, 0, 0);
    char conf[] = "/tmp/orvane-resolv-XXXXXX";
    const int confFd = ::mkstemp(conf);
    const std::string text = "nameserver " + address + "\noptions timeout:5 attempts:2\n";
    (void)!::write(confFd, text.data(), text.size());
    ::close(confFd);
    if (::mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      ::unlink(conf);
      report(-1, 0, 0);
    }
    ::unlink(conf);

    TransferLimits limits;
    limits.connectTimeoutMs = 1500;
    auto component = std::make_shared<CurlRequestComponent>(limits);
    const auto start = Clock::now();
    component->Open("GET", "http://radio.silent-name-server.test/j/v2/playlist", false);
    component->Send(std::nullopt);
    const long long ms = MsSince(start);
    int queries = 0;
    char packet[512];
    while (::recv(dns, packet, sizeof packet, 0) > 0) ++queries;
    report(ms, static_cast<int>(component->LastError()), queries);
  }
  ::close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  std::string out;
  if (::poll(&p, 1, 30000) > 0) {
    char buf[64];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) out.assign(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  long long ms = 0;
  int error = 0, queries = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%lld %d %d", &ms, &error, &queries), 3) << "no report";
  if (ms < 0) GTEST_SKIP() << "no mount namespace or no port 53 here";
  EXPECT_GT(queries, 0) << "the lookup did not reach the silent name server";
  EXPECT_EQ(static_cast<FetchError>(error), FetchError::Timeout);
  EXPECT_LT(ms, 3000) << "a 1.5 s connect limit, resolver included";
  std::printf("[ dns ] silent name server: gave up after %lld ms (limit 1500), %d queries\n", ms,
              queries);
}

}  // namespace
}  // namespace orvane
