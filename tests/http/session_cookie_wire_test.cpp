// The session's cookies over real HTTP: the station's Set-Cookie lines reach
// the request object as the service sends them, and the session takes only
// what the service may set; a flood or a hostile line never ends it.

#include <gtest/gtest.h>

#include <ctime>

#include "http/http_request.h"
#include "platform/formats/network_address.h"
#include "platform/formats/session_cookie_jar.h"
#include "station/station.h"
#include "station/station_listener.h"

namespace orvane {
namespace {

const std::string kDbcl2 = station::kSessionDbcl2;
const std::string kSession = "dbcl2=" + kDbcl2 + ";ck=Zz9;bid=Bq7hT2;";

TEST(SessionCookieWire, OnlyTheServicesValidLinesReachTheSession) {
  station::Station station;
  ASSERT_TRUE(station.Start());
  HttpRequest request;
  const std::string serviceHost = UrlHost(station.BaseUrl());
  std::vector<std::string> flood = {"bid=" + std::string(17'000, 'x')};
  for (int i = 0; i < 4000; ++i)
    flood.push_back(std::string("n").append(std::to_string(i)).append("=v"));
  flood.push_back("dbcl2=gone; Max-Age=0");
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string session;
    bool ended;
  };
  const Case cases[] = {
      {"ck renewed",
       {"ck=K1; Domain=.douban.com; Path=/"},
       "dbcl2=" + kDbcl2 + ";ck=K1;bid=Bq7hT2;",
       false},
      {"hostile lines",
       {"dbcl2=\"1:evil\"; Domain=evil.example", "x;dbcl2=\"1:evil\"", "ck=a b"},
       kSession,
       false},
      {"4,000 lines and a 17,000-byte cookie", flood, kSession, false},
      {"the service ends the session", {"dbcl2=gone; Max-Age=0"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    station.SetCookieHeaders(c.lines);
    request.ReplaceCookies(kSession);
    request.Open(station.BaseUrl() + "/cookies");
    request.SendStoredCookies();
    request.Send();
    ASSERT_EQ(request.Status(), 200);
    const std::string answered = UrlHost(request.GetUrl());
    EXPECT_EQ(answered, serviceHost);
    const SessionAfterAnswer after =
        ApplySetCookies(kSession, request.GetSetCookieLines(),
                        {answered, serviceHost, static_cast<std::int64_t>(std::time(nullptr))});
    EXPECT_EQ(after.session, c.session);
    EXPECT_EQ(after.ended, c.ended);
  }
}

}  // namespace
}  // namespace orvane
