// The listener's own radio through the real program against the station:
// signing in (pasted Cookie header, Firefox profile), the reports each action
// sends, the red-heart channel, the history across a restart, and what stays
// exactly as it was for an anonymous listener.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cstdlib>
#include <regex>

#include "e2e/drive_session.h"
#include "station/firefox_profile.h"
#include "station/station.h"
#include "station/station_listener.h"

namespace orvane::e2e {
namespace {

using station::Endpoint;
using station::RecordedRequest;
using station::Station;

// These runs keep the session in the file: never in the secret store of a
// desktop the tests happen to run in (the secret store has its own test).
struct NoSessionBus : ::testing::Environment {
  // RunDrive copies this process's environment into each child, so unsetting the variable here
  // reaches every program the tests start.
  void SetUp() override { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }
};
// Registering through a static initialiser makes gtest run SetUp once, before any test.
const auto* const kNoSessionBus = ::testing::AddGlobalTestEnvironment(new NoSessionBus);

// A whole pasted Cookie header with other cookies around dbcl2; ck=Zz9 from it must come back on
// the first playlist request.
const std::string kPasted =
    std::string("Cookie: bid=Bq7hT2; ll=\"108288\"; dbcl2=") + station::kSessionDbcl2 + "; ck=Zz9";
// The fixed part of every playlist URL between the channel value and the type value; callers
// append the type letter, and reports then add sid and pt.
constexpr char kPlaylistQuery[] =
    "&kbps=128&client=s%3Amainsite%7Cy%3A3.0&app_name=radio_website&version=100&type=";

// A missing key gives an empty string instead of throwing, so a check on an absent parameter fails
// as a plain mismatch.
std::string Param(const RecordedRequest& r, const char* key) {
  auto found = r.params.find(key);
  return found == r.params.end() ? std::string() : found->second;
}

std::string CookieOf(const RecordedRequest& r) {
  auto found = r.headers.find("Cookie");
  return found == r.headers.end() ? std::string() : found->second;
}

// One entry per request in recorded order, with an empty string where a request has no type.
std::vector<std::string> TypesOf(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> types;
  for (const RecordedRequest& r : requests) types.push_back(Param(r, "type"));
  return types;
}

// The pointer refers into requests and is valid only while that vector lives; nullptr means no
// request has that type.
const RecordedRequest* FirstOfType(const std::vector<RecordedRequest>& requests,
                                   const std::string& type) {
  for (const RecordedRequest& r : requests)
    if (Param(r, "type") == type) return &r;
  return nullptr;
}

// A report is the anonymous playlist request with its type, the song's sid
// and the seconds played, one decimal.
void ExpectReport(const RecordedRequest* r, const std::string& type, const std::string& sid,
                  const std::string& channel = "-10") {
  ASSERT_NE(r, nullptr) << "no type=" << type;
  // Exact prefix up to "pt=": with type r and sid 1001 it is
  // /j/v2/playlist?channel=-10&kbps=128&client=…&type=r&sid=1001&pt=.
  const std::string head = "/j/v2/playlist?channel=" + channel + kPlaylistQuery + type + "&sid=" +
                           sid + "&pt=";
  EXPECT_EQ(r->target.substr(0, head.size()), head) << r->target;
  // pt must be digits, a dot and one digit, such as 1.2; "1" or "1.25" fail.
  EXPECT_TRUE(std::regex_match(Param(*r, "pt"), std::regex(R"(\d+\.\d)"))) << r->target;
  // Exactly eight parameters: channel, kbps, client, app_name, version, type, sid and pt, with
  // nothing extra.
  EXPECT_EQ(r->params.size(), 8u) << r->target;
  EXPECT_NE(CookieOf(*r).find(std::string("dbcl2=") + station::kSessionDbcl2), std::string::npos);
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  // lstat reads the mode of the path itself even if it is a symlink; a missing path gives 0, which
  // fails any mode comparison.
  if (::lstat(path.toLocal8Bit().constData(), &st) != 0) return 0;
  // Masking with 07777 drops the file-type bits and keeps only permission and special bits, so a
  // regular file with rw for its owner compares as 0600.
  return st.st_mode & 07777;
}

TEST(Listener, SignedInEachActionSendsItsReport) {
  Station st;
  ASSERT_TRUE(st.Start());
  QTemporaryDir run;
  const QString sessionFile = run.path() + "/session";
  // After sign-in the script plays a song, hearts it, takes the heart back, plays the next song,
  // sends never-again, then waits 15 s. That gives five dumps in all.
  auto r = RunDrive(st.BaseUrl(), run.path().toStdString(),
                    "action sign-in-paste " + kPasted +
                        "\n"
                        "dump\n"
                        "click 下一曲\nwaitstate 3 8000\nwait 1200\n"
                        "action heart\ndump\n"
                        "action heart\ndump\n"
                        "click 下一曲\nwaitstate 3 8000\n"
                        "action never-again\nwaitstate 3 8000\n"
                        "dump\n"
                        "wait 15000\n"
                        "dump\nclose\n");
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 5u) << r.stderrText.toStdString();
  EXPECT_TRUE(dumps[0]["signedIn"].toBool());
  EXPECT_TRUE(dumps[1]["heart"].toBool()) << "heart taken";
  EXPECT_FALSE(dumps[2]["heart"].toBool()) << "heart taken back";
  EXPECT_EQ(SongOf(dumps[3])["sid"].toString(), "1003") << "the bin's answer plays";

  const auto playlist = st.Requests(Endpoint::Playlist);
  const auto types = TypesOf(playlist);
  // The first seven playlist requests must come in exactly this order; the ExpectReport calls
  // below tie r, u and s to sid 1001, b to 1002 and e to 1003.
  const std::vector<std::string> expected{"n", "r", "u", "s", "b", "e", "n"};
  ASSERT_GE(types.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 7), expected);
  ExpectReport(FirstOfType(playlist, "r"), "r", "1001");
  ExpectReport(FirstOfType(playlist, "u"), "u", "1001");
  ExpectReport(FirstOfType(playlist, "s"), "s", "1001");
  ExpectReport(FirstOfType(playlist, "b"), "b", "1002");
  ExpectReport(FirstOfType(playlist, "e"), "e", "1003");

  // Every request carries the session; the answers' Set-Cookie lines are
  // merged back, so the ck the station hands out goes with the next request.
  // (The start's channel information went out before the sign-in.)
  const auto all = st.Requests();
  for (std::size_t i = 1; i < all.size(); ++i) {
    const RecordedRequest& req = all[i];
    // Audio and cover fetches are left out of the cookie check.
    if (req.path.starts_with("/audio/") || req.path.starts_with("/covers/")) continue;
    EXPECT_NE(CookieOf(req).find("dbcl2="), std::string::npos) << req.target;
  }
  EXPECT_NE(CookieOf(playlist[0]).find("ck=Zz9"), std::string::npos);
  // The second playlist request carries ck=K1 from the station's answer to the first one.
  EXPECT_NE(CookieOf(playlist[1]).find("ck=K1"), std::string::npos) << CookieOf(playlist[1]);

  // The session is kept in its own file, the user's alone, never in gcsz.ini.
  EXPECT_EQ(ModeOf(sessionFile), 0600u);
  QFile ini(run.path() + "/gcsz.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_FALSE(ini.readAll().contains("dbcl2"));
}

TEST(Listener, SignedOutNothingChangesAndTheHistoryOutlivesARestart) {
  Station st;
  ASSERT_TRUE(st.Start());
  QTemporaryDir run;
  // Key F hearts the first song locally and key D sends it away, with no session in place.
  auto r = RunDrive(st.BaseUrl(), run.path().toStdString(),
                    "click 下一曲\nwaitstate 3 8000\n"
                    "key F\ndump\n"
                    "key D\nwaitstate 3 8000\n"
                    "click 下一曲\nwaitstate 3 8000\n"
                    "dump\nclose\n");
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 2u) << r.stderrText.toStdString();
  EXPECT_FALSE(dumps[0]["signedIn"].toBool());
  EXPECT_TRUE(dumps[0]["heart"].toBool()) << "a local heart";

  // Exactly the anonymous requests: type=n, nothing more, no cookie.
  const std::string plain = "/j/v2/playlist?channel=-10" + std::string(kPlaylistQuery) + "n";
  const auto playlist = st.Requests(Endpoint::Playlist);
  // One plain type=n request for each of the three song changes in the script, and no reports.
  ASSERT_EQ(playlist.size(), 3u);
  for (const RecordedRequest& req : st.Requests()) {
    EXPECT_EQ(CookieOf(req), "") << req.target;
    if (req.path == "/j/v2/playlist") {
      EXPECT_EQ(req.target, plain);
    }
  }
  EXPECT_FALSE(QFile::exists(run.path() + "/session"));

  // The next start shows what just played, newest first, the local heart with it.
  auto again = RunDrive(st.BaseUrl(), run.path().toStdString(), "action history\nclose\n");
  ASSERT_TRUE(again.finished);
  ASSERT_FALSE(again.lines.empty());
  const QJsonArray history = again.lines[0]["history"].toArray();
  // Newest first: history[2] is the first song, hearted with key F, and history[0] is the last one
  // played.
  ASSERT_EQ(history.size(), 3);
  EXPECT_EQ(history[2].toObject()["heart"].toBool(), true);
  EXPECT_EQ(history[0].toObject()["heart"].toBool(), false);
  EXPECT_EQ(history[2].toObject()["title"].toString(), SongOf(dumps[0])["info"].toArray()[5].toString());
  EXPECT_FALSE(history[2].toObject()["artist"].toString().isEmpty());
  EXPECT_EQ(ModeOf(run.path() + "/history.json"), 0600u);
}

// Signed out, "never again" is kept locally: the song is asked past, but at
// most three more requests in a row, then it plays after all.
TEST(Listener, SignedOutNeverAgainSkipsTheSongAtMostThreeTimes) {
  QTemporaryDir run;
  // With no service URL, --station runs the station inside the program, so the script's queue and
  // requests commands can reach it.
  auto r = RunDrive("", run.path().toStdString(),
                    "queue 1001\nclick 下一曲\nwaitstate 3 8000\n"
                    "queue 1001 1002\nkey D\ndump\nrequests playlist\n"
                    "queue 1001 1001 1001 1001 1003\nclick 下一曲\ndump\nrequests playlist\n"
                    "close\n",
                    120000, {"--station"});
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 2u) << r.stderrText.toStdString();
  EXPECT_EQ(SongOf(dumps[0])["sid"].toString(), "1002");
  EXPECT_EQ(SongOf(dumps[1])["sid"].toString(), "1001") << "after three more requests it plays";
  std::vector<int> counts;
  for (const QJsonObject& line : r.lines)
    if (line.contains("requests")) counts.push_back(line["count"].toInt());
  // Counts are running totals. The click plus key D with 1001 refused give 3. The second click
  // then asks for 1001 three times, refuses it each time, and plays it on the fourth request: 3 +
  // 4 = 7.
  EXPECT_EQ(counts, (std::vector<int>{3, 7}));
}

TEST(Listener, FirefoxSessionPlaysTheRedHeartChannelUntilSignOut) {
  Station st;
  ASSERT_TRUE(st.Start());
  QTemporaryDir run, home;
  ASSERT_TRUE(station::MakeFirefoxProfile(home.path().toStdString(), "x1y2.default-release",
                                          station::StationSessionCookies(), true));
  // The one report of the run, the heart, fails.
  st.SetFault(Endpoint::Report, {station::Fault::ServerError, 0, 1});
  const QByteArray oldHome = qgetenv("HOME");
  // The child inherits HOME through RunDrive's copy of the environment, so it finds the profile
  // under the temporary home; HOME is restored right after the run.
  qputenv("HOME", home.path().toLocal8Bit());
  auto r = RunDrive(st.BaseUrl(), run.path().toStdString(),
                    "dump\n"
                    "action sign-in-firefox\ndump\n"
                    "press 标签5\nselect 组合框1 32\nwaitstate 3 8000\ndump\n"
                    "action heart\ndump\n"
                    "action sign-out\ndump\nclose\n");
  qputenv("HOME", oldHome);
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 5u) << r.stderrText.toStdString();
  EXPECT_FALSE(dumps[0]["signedIn"].toBool());
  // Signed out the chooser holds 32 entries. Signing in adds two, so index 32 becomes selectable
  // and chooses channel "-3".
  EXPECT_EQ(Control(dumps[0], "组合框1")["count"].toInt(), 32);
  EXPECT_TRUE(dumps[1]["signedIn"].toBool());
  EXPECT_EQ(Control(dumps[1], "组合框1")["count"].toInt(), 34);
  EXPECT_EQ(dumps[2]["state"].toObject()["channelId"].toString(), "-3");
  EXPECT_EQ(Caption(dumps[2], "标签5"), "红心兆赫 MHz");
  EXPECT_FALSE(SongOf(dumps[2])["sid"].toString().isEmpty()) << "the red-heart channel plays";
  EXPECT_FALSE(dumps[3]["heart"].toBool()) << "a failed heart changes nothing";
  EXPECT_FALSE(dumps[4]["signedIn"].toBool());
  EXPECT_EQ(dumps[4]["state"].toObject()["channelId"].toString(), "-10");
  EXPECT_EQ(Control(dumps[4], "组合框1")["count"].toInt(), 32);
  EXPECT_FALSE(QFile::exists(run.path() + "/session")) << "sign-out forgets the session";

  const auto playlist = st.Requests(Endpoint::Playlist);
  const RecordedRequest* red = nullptr;
  // The last request on channel "-3" is kept; any one of them must carry the session.
  for (const RecordedRequest& req : playlist)
    if (Param(req, "channel") == "-3") red = &req;
  ASSERT_NE(red, nullptr);
  EXPECT_NE(CookieOf(*red).find(std::string("dbcl2=") + station::kSessionDbcl2), std::string::npos);
}

TEST(Listener, StationPlaysTheListenersChannelsOnlyWithASession) {
  Station st;
  ASSERT_TRUE(st.Start());
  // This test talks to the station directly over HTTP, with no program in between.
  httplib::Client client("127.0.0.1", st.port());
  const std::string path =
      "/j/v2/playlist?channel=-3" + std::string(kPlaylistQuery) + "n";
  auto anonymous = client.Get(path);
  ASSERT_TRUE(anonymous);
  // The same anonymous answer comes back both for the listener's channel and for a report.
  EXPECT_EQ(anonymous->body, station::kNotLoggedIn);
  auto report = client.Get("/j/v2/playlist?channel=-10" + std::string(kPlaylistQuery) +
                           "r&sid=1001&pt=1.0");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->body, station::kNotLoggedIn);

  const httplib::Headers session{{"Cookie", std::string("dbcl2=") + station::kSessionDbcl2}};
  auto signedIn = client.Get(path, session);
  ASSERT_TRUE(signedIn);
  EXPECT_NE(signedIn->body.find("\"sid\":\"1001\""), std::string::npos);
  EXPECT_NE(signedIn->get_header_value("Set-Cookie").find("ck=K"), std::string::npos);
  client.Get("/j/v2/playlist?channel=-3" + std::string(kPlaylistQuery) + "r&sid=1002&pt=1.0",
             session);
  // The report of type r for 1002 sent just before marks that song, so its entry now carries like
  // 1.
  auto hearted = client.Get(path, session);  // the round robin's next: 1002, now hearted
  ASSERT_TRUE(hearted);
  EXPECT_NE(hearted->body.find("\"like\":1,\"artist\""), std::string::npos);
}

}  // namespace
}  // namespace orvane::e2e
