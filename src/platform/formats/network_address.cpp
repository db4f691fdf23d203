#include "platform/formats/network_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

#include "platform/formats/text.h"

namespace orvane {
namespace {

bool IsLocalIpv4(std::uint32_t a) {  // host byte order
  const auto in = [a](std::uint32_t net, int bits) {
    return (a >> (32 - bits)) == (net >> (32 - bits));
  };
  return in(0x00000000, 8)      // 0.0.0.0/8: "this network", reaches the host itself
         || in(0x7F000000, 8)   // loopback
         || in(0x0A000000, 8)   // private
         || in(0xAC100000, 12)  // private
         || in(0xC0A80000, 16)  // private
         || in(0xA9FE0000, 16)  // link-local
         || in(0x64400000, 10); // carrier-grade shared
}

bool IsLocalIpv6(const in6_addr& a) {
  const std::uint8_t* b = a.s6_addr;
  static const std::uint8_t kZero[16] = {};
  if (std::memcmp(b, kZero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;                          // fe80::/10
  if ((b[0] & 0xFE) == 0xFC) return true;                                          // fc00::/7
  // An IPv4 address written as IPv6 (::ffff:a.b.c.d, or the old ::a.b.c.d)
  // reaches that IPv4 address.
  static const std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b, kMapped, 12) == 0 || std::memcmp(b, kZero, 12) == 0) {
    const std::uint32_t v4 = (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                             (std::uint32_t{b[14]} << 8) | b[15];
    return IsLocalIpv4(v4);
  }
  return false;
}

}  // namespace

bool IsLocalNetworkAddress(const sockaddr* address) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET)
    return IsLocalIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  if (address->sa_family == AF_INET6)
    return IsLocalIpv6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return false;
}

std::string UrlHost(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest = rest.substr(at + 1);
  if (rest.starts_with("[")) {
    const std::size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

bool IsLocalHostLiteral(std::string_view host) {
  std::string name = AsciiLowerCopy(host);
  while (name.ends_with(".")) name.pop_back();  // "localhost." is localhost
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  if (::inet_pton(AF_INET, name.c_str(), &v4.sin_addr) == 1)
    return IsLocalNetworkAddress(reinterpret_cast<const sockaddr*>(&v4));
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  const std::string bare = name.substr(0, name.find('%'));  // a zone: fe80::1%eth0
  if (::inet_pton(AF_INET6, bare.c_str(), &v6.sin6_addr) == 1)
    return IsLocalNetworkAddress(reinterpret_cast<const sockaddr*>(&v6));
  return false;
}

}  // namespace orvane
