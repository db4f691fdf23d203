#include "platform/net/network_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane {

NetworkWatch::NetworkWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR |
                    RTMGRP_IPV6_ROUTE;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  settle_ = std::make_unique<QTimer>();
  settle_->setSingleShot(true);
  settle_->setInterval(kSettleMs);
  QObject::connect(settle_.get(), &QTimer::timeout, settle_.get(), [this] {
    if (onChange_) onChange_();
  });
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Read(); });
}

NetworkWatch::~NetworkWatch() {
  notifier_.reset();
  settle_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool NetworkWatch::MayBringNetworkBack(std::span<const unsigned char> datagram) {
  const unsigned char* at = datagram.data();
  std::size_t left = datagram.size();
  bool may = false;
  // NLMSG_OK and NLMSG_NEXT by hand over a copy of each header: the buffer
  // need not be aligned, and every length is checked against what is left.
  while (left >= sizeof(nlmsghdr)) {
    nlmsghdr header;
    std::memcpy(&header, at, sizeof header);
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > left) break;
    const std::size_t payload = header.nlmsg_len - NLMSG_HDRLEN;
    switch (header.nlmsg_type) {
      case RTM_NEWLINK:
        if (payload >= sizeof(ifinfomsg)) {
          ifinfomsg link;
          std::memcpy(&link, at + NLMSG_HDRLEN, sizeof link);
          const unsigned up = IFF_UP | IFF_RUNNING;
          if ((link.ifi_flags & up) == up) may = true;
        }
        break;
      case RTM_NEWADDR:
        if (payload >= sizeof(ifaddrmsg)) may = true;
        break;
      case RTM_NEWROUTE:
        if (payload >= sizeof(rtmsg)) may = true;
        break;
      default:
        break;
    }
    const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
    if (step >= left) break;
    at += step;
    left -= step;
  }
  return may;
}

void NetworkWatch::Read() {
  std::vector<unsigned char> buffer(kDatagramMax);
  bool may = false;
  for (int i = 0; i < kReadsPerWake; ++i) {
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      // The kernel dropped messages for us: something changed.
      if (errno == ENOBUFS) may = true;
      if (errno == EINTR || errno == ENOBUFS) continue;
      break;  // EAGAIN: all read
    }
    // Only the kernel speaks for the network; another process could write
    // to this socket's port.
    if (fromLength != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0) continue;
    if (MayBringNetworkBack({buffer.data(), static_cast<std::size_t>(n)})) may = true;
  }
  // A running settle timer keeps its deadline: a burst is told once.
  if (may && !settle_->isActive()) settle_->start();
}

}  // namespace orvane
