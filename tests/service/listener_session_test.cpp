// The session across the service's answers: a hostile or oversize answer
// never signs the listener out, the service saying so does.
#include <gtest/gtest.h>


#include "http/fake_request_component.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "player/media_player.h"
#include "service/listener_requests.h"
#include "service/service_requests.h"
#include "support/run_task.h"

namespace orvane {
namespace {

using testing::FakeRequestComponent;

// The session the fixture keeps before each test; every answer in the first test must leave it
// unchanged byte for byte.
const std::string kSession = "dbcl2=\"69000001:Xq3v9LxS8gA\";ck=Zz9;bid=Bq7hT2;";

struct ListenerSessionTest : ::testing::Test {
  std::shared_ptr<FakeRequestComponent> component = std::make_shared<FakeRequestComponent>();
  ProgramState state;

  void SetUp() override {
    state.httpRequest = std::make_unique<HttpRequest>(component);
    state.service.api = "https://douban.fm";
    state.currentSong.sid = "1001";
    KeepSession(state, kSession);
  }
};

TEST_F(ListenerSessionTest, AHostileOrOversizeAnswerNeverSignsTheListenerOut) {
  // One header block holding a 17,000-byte cookie, then 4,000 small cookies, then a last line that
  // would expire dbcl2.
  std::string flood = "Set-Cookie: bid=" + std::string(17'000, 'x') + "\r\n";
  for (int i = 0; i < 4000; ++i)
    flood.append("Set-Cookie: n").append(std::to_string(i)).append("=v\r\n");
  flood += "Set-Cookie: dbcl2=gone; Max-Age=0\r\n";
  // The second answer offers dbcl2 with a foreign Domain, hidden after another cookie name, and
  // with an empty value.
  const std::string answers[] = {
      flood,
      "Set-Cookie: dbcl2=\"1:evil\"; Domain=evil.example\r\n"
      "Set-Cookie: x;dbcl2=\"1:evil\"\r\nSet-Cookie: dbcl2=\r\n",
  };
  for (const std::string& headers : answers) {
    component->headers = headers;
    // The lyric request only carries the headers; whatever they hold, the session and the
    // signed-in state must survive.
    RunTask(FetchLyric(state));
    EXPECT_EQ(state.listener.session, kSession);
    EXPECT_TRUE(state.radio.signedIn());
  }

  // The service saying the session is gone does sign out.
  component->headers.clear();
  // Headers are cleared so this JSON error body is the only difference, and it alone ends the
  // session.
  component->text = R"({"r":1,"err":"not_login"})";
  RunTask(FetchChannelInfo(state));
  EXPECT_FALSE(state.radio.signedIn());
  EXPECT_EQ(state.listener.session, "");
  EXPECT_TRUE(state.listener.endedByService) << "the listener is told why";
}

}  // namespace
}  // namespace orvane
