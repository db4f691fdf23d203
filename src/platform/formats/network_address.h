#pragma once
// Which network addresses are the user's own side of the network: loopback,
// link-local, private (RFC 1918, IPv6 unique-local), the carrier-grade shared
// range, the unspecified address, and IPv4 addresses written as IPv6. Covers,
// album pages and streams named by the service go to none of these unless the
// service itself lives there (the local stand-in on 127.0.0.1 does).

#include <sys/socket.h>

#include <string>
#include <string_view>

namespace orvane {

// True for an AF_INET or AF_INET6 address in one of the ranges above; false
// for any other family.
bool IsLocalNetworkAddress(const sockaddr* address);

// The host of an http or https URL, without brackets or port ("" when there is
// none): "http://[::1]:8080/a" gives "::1".
std::string UrlHost(std::string_view url);

// True when `host` is written as a local address ("127.0.0.1", "::1",
// "10.1.2.3") or is "localhost" or a name under it; no name is looked up.
bool IsLocalHostLiteral(std::string_view host);

}  // namespace orvane
