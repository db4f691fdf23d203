// The listener's requests over a fake request component: the report URL, the
// session going out and coming back through the cookie store, and a service
// that ends the session. Where the session is kept between runs is
// app/session_keeper's (tests/app/session_keeper_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "http/fake_request_component.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "player/media_player.h"
#include "service/listener_requests.h"
#include "service/service_requests.h"
#include "support/run_task.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeRequestComponent;

// A signed-in session. Later tests expect only its ck part to be renewed, while dbcl2 and bid stay
// as they are.
const std::string kSession = "dbcl2=\"69000001:Xq3v9LxS8gA\";ck=Zz9;bid=Bq7hT2;";

struct ListenerRequestsTest : ::testing::Test {
  // Shared with HttpRequest, so the test can set replies and read every request that was opened.
  std::shared_ptr<FakeRequestComponent> component = std::make_shared<FakeRequestComponent>();
  ProgramState state;
  fs::path dir;

  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so it needs a writable buffer. TearDown removes the
    // directory.
    std::string tmpl = (fs::temp_directory_path() / "orvane-requests-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    state.httpRequest = std::make_unique<HttpRequest>(component);
    state.service.api = "https://api.test";
    // Channel -3 and sid 1001 both show up in the expected report URL.
    state.radio.SetChannelId("-3");
    state.currentSong.sid = "1001";
  }
  void TearDown() override { fs::remove_all(dir); }
  // Collects the Cookie header values across every recorded request, one for each request that
  // carried a cookie.
  std::vector<std::string> CookiesSent() const {
    std::vector<std::string> sent;
    for (const auto& [name, value] : component->requestHeaders)
      if (name == "Cookie") sent.push_back(value);
    return sent;
  }
};

TEST(PlayedSecondsText, OneDecimalNeverNegative) {
  // 12.35 prints as 12.3 because the double is stored just below 12.35. 59.96 rounds up to 60.0.
  // Negative values and NaN become 0.0, and 1e300 is capped at 10000000.0.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},   {12.34, "12.3"}, {12.35, "12.3"}, {59.96, "60.0"}, {-3.0, "0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "0.0"}, {1e300, "10000000.0"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(PlayedSecondsText(seconds), text) << seconds;
}

TEST_F(ListenerRequestsTest, ReportUrlTakesThePlaceOfTypeN) {
  // The type letter goes into type=, and 73.25 is written as 73.2 by the same one-decimal
  // formatting.
  EXPECT_EQ(ReportUrl(state, 'b', 73.25),
            "https://api.test/j/v2/playlist?channel=-3&kbps=128&client=s%3Amainsite%7Cy%3A3.0"
            "&app_name=radio_website&version=100&type=b&sid=1001&pt=73.2");
  // While signed out, the report sends nothing: the result is empty and no request is opened.
  EXPECT_EQ(RunTask(SendReport(state, 'r', 1.0)), "") << "signed out nothing is sent";
  EXPECT_TRUE(component->opens.empty());
}

TEST_F(ListenerRequestsTest, SignedOutRequestsCarryNoCookie) {
  // A Set-Cookie offered while signed out must not be kept.
  component->headers = "Set-Cookie: bid=zzz; path=/\r\n";
  RunTask(FetchChannelInfo(state));
  RunTask(FetchPlaylist(state));
  EXPECT_EQ(component->opens.size(), 2u);
  EXPECT_TRUE(CookiesSent().empty());
  EXPECT_EQ(state.httpRequest->cookies(), "") << "nothing is taken back either";
  EXPECT_FALSE(state.radio.heart());
}

TEST_F(ListenerRequestsTest, TheSessionGoesOutAndItsCookiesComeBack) {
  int sessionNotices = 0;
  // Counts only the notices that carry the kSessionChanged bit.
  state.radio.Follow([&](unsigned changes) { sessionNotices += (changes & kSessionChanged) != 0; });
  KeepSession(state, kSession);
  EXPECT_TRUE(state.radio.signedIn());
  EXPECT_EQ(sessionNotices, 1);

  // The answer renews ck and tries to slip in a cookie of its own.
  component->headers =
      "Set-Cookie: ck=K1; Domain=.douban.com; Path=/\r\nSet-Cookie: other=1\r\n";
  component->text = R"({"r":0,"song":[{"sid":"1001","sha256":"x","singers":[],"like":1,"artist":"a"}]})";
  RunTask(FetchPlaylist(state));
  // The request carried the session exactly as it was kept.
  ASSERT_EQ(CookiesSent(), std::vector<std::string>{kSession});
  // Only ck takes the new value. The unknown "other" cookie is not added.
  EXPECT_EQ(state.listener.session, "dbcl2=\"69000001:Xq3v9LxS8gA\";ck=K1;bid=Bq7hT2;");
  EXPECT_TRUE(state.radio.heart()) << "like:1 shows in the heart";
  EXPECT_EQ(sessionNotices, 2) << "whoever keeps the session hears of the new ck";

  EXPECT_TRUE(ReportTaken(RunTask(SendReport(state, 'r', 2.0))));
  // Takes the tail of the last URL, from "&type=" onward.
  EXPECT_EQ(component->opens.back().url.substr(component->opens.back().url.find("&type=")),
            "&type=r&sid=1001&pt=2.0");
}

TEST_F(ListenerRequestsTest, AServiceThatEndsTheSessionSignsTheListenerOut) {
  KeepSession(state, kSession);
  // The reply sets dbcl2 to a deleted value with an expiry in the past.
  component->headers = "Set-Cookie: dbcl2=deleted; expires=Thu, 01 Jan 1970 00:00:01 GMT\r\n";
  RunTask(FetchLyric(state));
  EXPECT_FALSE(state.radio.signedIn());
  EXPECT_EQ(state.listener.session, "");
  EXPECT_EQ(state.httpRequest->cookies(), "");
  RunTask(FetchLyric(state));
  // Only the first lyric request carried a Cookie header; the second went out without one.
  EXPECT_EQ(CookiesSent().size(), 1u) << "the next request goes out anonymous";
}

}  // namespace
}  // namespace orvane
