// Which of the kernel's route messages may bring the network back, read
// from datagrams as the kernel sends them (several messages a datagram,
// lengths that lie), and the watcher on a real netlink socket where the
// sandbox lets a test make its own network namespace.
#include "platform/net/network_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

// One message: its header and a body of `body` bytes, `flags` in a link's body.
void Add(Bytes& datagram, std::uint16_t type, std::size_t body, unsigned flags = 0,
         std::uint32_t lenOverride = 0) {
  nlmsghdr h{};
  h.nlmsg_len = lenOverride ? lenOverride : static_cast<std::uint32_t>(NLMSG_LENGTH(body));
  h.nlmsg_type = type;
  Bytes message(NLMSG_SPACE(body), 0);
  std::memcpy(message.data(), &h, sizeof h);
  if (type == RTM_NEWLINK && body >= sizeof(ifinfomsg)) {
    ifinfomsg link{};
    link.ifi_flags = flags;
    std::memcpy(message.data() + NLMSG_HDRLEN, &link, sizeof link);
  }
  datagram.insert(datagram.end(), message.begin(), message.end());
}

TEST(NetworkWatch, MessagesThatMayBringTheNetworkBack) {
  struct Case {
    const char* what;
    Bytes datagram;
    bool want;
  };
  std::vector<Case> cases;
  const auto make = [&](const char* what, bool want, auto fill) {
    Bytes d;
    fill(d);
    cases.push_back({what, d, want});
  };
  make("a link up and running", true,
       [](Bytes& d) { Add(d, RTM_NEWLINK, sizeof(ifinfomsg), IFF_UP | IFF_RUNNING); });
  make("a link up, not running (no carrier)", false,
       [](Bytes& d) { Add(d, RTM_NEWLINK, sizeof(ifinfomsg), IFF_UP); });
  make("an address added", true, [](Bytes& d) { Add(d, RTM_NEWADDR, sizeof(ifaddrmsg)); });
  make("a route added", true, [](Bytes& d) { Add(d, RTM_NEWROUTE, sizeof(rtmsg)); });
  make("removals only", false, [](Bytes& d) {
    Add(d, RTM_DELADDR, sizeof(ifaddrmsg));
    Add(d, RTM_DELROUTE, sizeof(rtmsg));
    Add(d, RTM_DELLINK, sizeof(ifinfomsg));
  });
  make("a route after a removal in one datagram", true, [](Bytes& d) {
    Add(d, RTM_DELADDR, sizeof(ifaddrmsg));
    Add(d, RTM_NEWROUTE, sizeof(rtmsg));
  });
  make("a body too short for its kind", false, [](Bytes& d) { Add(d, RTM_NEWADDR, 2); });
  make("a length past the datagram's end", false,
       [](Bytes& d) { Add(d, RTM_NEWADDR, sizeof(ifaddrmsg), 0, 4096); });
  make("a length shorter than a header", false,
       [](Bytes& d) { Add(d, RTM_NEWROUTE, sizeof(rtmsg), 0, 4); });
  make("a route behind a message that lies about its length", false, [](Bytes& d) {
    Add(d, RTM_DELADDR, sizeof(ifaddrmsg), 0, 3);
    Add(d, RTM_NEWROUTE, sizeof(rtmsg));
  });
  make("nothing", false, [](Bytes&) {});
  make("half a header", false, [](Bytes& d) { d.assign(8, 0x41); });
  for (const Case& c : cases)
    EXPECT_EQ(NetworkWatch::MayBringNetworkBack(c.datagram), c.want) << c.what;
}

// In a network namespace of its own, the test brings the loopback link up:
// the kernel tells the link, its addresses and routes, and the watcher tells
// the program once.
TEST(NetworkWatch, TellsABurstOnceWhenTheLoopbackComesUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
  // A child process leaves the namespace behind with itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
    int told = 0;
    NetworkWatch watch([&told] { ++told; });
    if (!watch.watching()) ::_exit(78);
    if (std::system("ip link set lo up") != 0) ::_exit(79);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    ::_exit(told == 1 ? 0 : 10 + told);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespaces here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + times told, or a set-up step that failed (78, 79)";
}

}  // namespace
}  // namespace orvane
