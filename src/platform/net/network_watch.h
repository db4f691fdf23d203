#pragma once
// The kernel's word that the network may be back: a link coming up, an IPv4
// or IPv6 address or route added (rtnetlink's multicast groups), read from a
// netlink socket through a QSocketNotifier on the event loop. Covers every
// network manager, since they all change the kernel's tables.
//
// Bounded: at most kReadsPerWake datagrams of at most kDatagramMax bytes are
// read per wake-up; only the kernel's datagrams count (sender port 0); a
// burst of changes (an address, then its routes) is told once, kSettleMs
// after its first message, and never more often than that.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

class QSocketNotifier;
class QTimer;

namespace orvane {

class NetworkWatch {
 public:
  static constexpr int kReadsPerWake = 32;
  static constexpr std::size_t kDatagramMax = 16 * 1024;
  static constexpr int kSettleMs = 500;

  // `onChange` runs from the event loop. Without netlink (a sandbox that
  // refuses the socket) nothing is ever told: watching() says so.
  explicit NetworkWatch(std::function<void()> onChange);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  bool watching() const { return fd_ >= 0; }

  // Whether one datagram of the kernel carries a message that may bring the
  // network back: RTM_NEWLINK of a link that is up and running, RTM_NEWADDR,
  // RTM_NEWROUTE. Removals, other messages and malformed ones do not count.
  static bool MayBringNetworkBack(std::span<const unsigned char> datagram);

 private:
  void Read();

  std::function<void()> onChange_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> settle_;
};

}  // namespace orvane
