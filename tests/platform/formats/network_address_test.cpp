// Which addresses count as the user's own network, and which hosts are written
// as one: the rule that keeps covers, album pages and streams named by the
// service away from local services.
#include "platform/formats/network_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

bool Local(const std::string& text) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1)
    return IsLocalNetworkAddress(reinterpret_cast<const sockaddr*>(&v4));
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
  return IsLocalNetworkAddress(reinterpret_cast<const sockaddr*>(&v6));
}

TEST(NetworkAddress, LocalRangesAndTheirEdges) {
  struct Case {
    const char* address;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.255.255.254", true}, {"0.0.0.0", true},
      {"10.0.0.1", true},         {"172.16.0.1", true},      {"172.31.255.255", true},
      {"172.32.0.1", false},      {"172.15.255.255", false}, {"192.168.1.20", true},
      {"192.169.0.1", false},     {"169.254.169.254", true}, {"100.64.0.1", true},
      {"100.128.0.1", false},     {"8.8.8.8", false},        {"154.8.131.165", false},
      {"::1", true},              {"::", true},              {"fe80::1", true},
      {"febf::1", true},          {"fec0::1", false},        {"fc00::1", true},
      {"fd12:3456::1", true},     {"::ffff:127.0.0.1", true}, {"::ffff:10.1.2.3", true},
      {"::ffff:8.8.8.8", false},  {"::127.0.0.1", true},     {"2001:4860::8888", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Local(c.address), c.local) << c.address;

  sockaddr unix{};
  unix.sa_family = AF_UNIX;
  EXPECT_FALSE(IsLocalNetworkAddress(&unix));
  EXPECT_FALSE(IsLocalNetworkAddress(nullptr));
}

TEST(NetworkAddress, HostsOfUrlsAndWhetherTheyAreWrittenLocal) {
  struct Case {
    const char* url;
    const char* host;
    bool local;
  };
  const Case cases[] = {
      {"https://douban.fm", "douban.fm", false},
      {"https://music.douban.com/subject/1/", "music.douban.com", false},
      {"http://127.0.0.1:8080/j/v2/playlist", "127.0.0.1", true},
      {"http://LOCALHOST:1/a", "LOCALHOST", true},
      {"http://localhost./a", "localhost.", true},
      {"http://api.localhost/a", "api.localhost", true},
      {"http://[::1]:8080/a", "::1", true},
      {"http://[fe80::1%25eth0]/a", "fe80::1%25eth0", true},
      {"http://user:pw@10.0.0.2:80/a?b=c", "10.0.0.2", true},
      {"http://192.168.0.1#x", "192.168.0.1", true},
      {"https://img3.doubanio.com/lpic/s1.jpg", "img3.doubanio.com", false},
      {"https://localhost.example.com/a", "localhost.example.com", false},
      {"no scheme at all", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(IsLocalHostLiteral(UrlHost(c.url)), c.local) << c.url;
  }
}

}  // namespace
}  // namespace orvane
