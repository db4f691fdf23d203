// What the user reads of the service's texts, in the real program: the
// escapes undone wherever a text is shown or copied while the program keeps
// the raw values, and texts of megabytes cut before they reach a label, the
// window title or the overlay, so memory stays bounded.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <string>

#include "e2e/drive_session.h"
#include "platform/formats/text.h"
#include "station/station.h"

namespace orvane::e2e {
namespace {

using station::Station;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

const station::SongFixture& Queued(const char* sid) {
  for (const auto& s : Station::QueuedOnlySongs())
    if (s.sid == sid) return s;
  ADD_FAILURE() << "no fixture song " << sid;
  return Station::QueuedOnlySongs().front();
}

TEST(ShownTexts, EscapesAreUndoneWhereTheUserReadsThem) {
  Station st;
  ASSERT_TRUE(st.Start());
  QTemporaryDir run;
  const auto& song = Queued("2001");
  st.QueueSongs({song.sid});
  const DriveResult r = RunDrive(st.BaseUrl(), run.path().toStdString(),
                                 "click 下一曲\ndump\nwaitstate 3 5000\nwait 1600\npress 标签1\n"
                                 "dump\nclick 相似歌曲\nwait 300\ndump\nclose\n");
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 3u);

  const QString title = QString::fromUtf8("Say \"Hi\" \u2014 \U0001F3B5 \\o/");
  const QString artist = QString::fromUtf8("AC/DC \\ Friends");
  struct Shown {
    const char* where;
    QString text;
    QString expected;
  };
  const Shown shown[] = {
      {"title label", Caption(dumps[0], "标签1"), title},
      {"lyric label at the start", Caption(dumps[0], "标签2"), title + " - " + artist},
      {"window title", dumps[0]["window"].toObject()["title"].toString(), title + " - " + artist},
      {"overlay at the start", dumps[0]["overlay"].toObject()["text"].toString(),
       title + " - " + artist},
      {"lyric line found", Caption(dumps[1], "标签2"), QString::fromUtf8("晴空 \U0001F3B5")},
      {"overlay line", dumps[1]["overlay"].toObject()["text"].toString(),
       QString::fromUtf8("晴空 \U0001F3B5")},
      {"clipboard", dumps[1]["clipboard"].toString(), title + " " + artist},
      {"similar-songs channel label", Caption(dumps[2], "标签5"), artist + " MHz"},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.where);
    EXPECT_EQ(s.text, s.expected);
  }
  // The program itself keeps the service's values as they came.
  const QJsonArray info = SongOf(dumps[1])["info"].toArray();
  EXPECT_EQ(info[5].toString(), Q(song.title));
  EXPECT_EQ(info[3].toString(), Q(song.artist));
}

// The peak memory of one drive: the same clicks over two songs.
int PeakRssKb(const DriveResult& r, bool print) {
  for (const QJsonObject& l : r.lines) {
    if (l.contains("command") && print)
      std::printf("%s: %d ms\n", l["command"].toString().toUtf8().data(), l["ms"].toInt());
    if (l.contains("peakRssKb")) return l["peakRssKb"].toInt();
  }
  return 0;
}

constexpr const char* kTwoSongs =
    "click 歌词显示\nclick 下一曲\nwaitstate 3 5000\nwait 1500\ndump\n"
    "click 下一曲\nwaitstate 3 5000\nwait 600\nstats\nclose\n";

TEST(ShownTexts, TextsOfMegabytesKeepTheProgramSmall) {
  Station st;
  ASSERT_TRUE(st.Start());
  // What the program takes over two ordinary songs, in this run, on this machine.
  QTemporaryDir plainRun;
  st.QueueSongs({"1001", "1002"});
  const DriveResult plain =
      RunDrive(st.BaseUrl(), plainRun.path().toStdString(), kTwoSongs, 120000, {"--timing"});
  ASSERT_TRUE(plain.finished) << plain.stderrText.toStdString();
  const int plainPeakKb = PeakRssKb(plain, false);
  ASSERT_GT(plainPeakKb, 0);

  // Lyric lines of 1 MB with the overlay shown, then a 7 MB title.
  QTemporaryDir run;
  st.QueueSongs({Queued("2003").sid, Queued("2002").sid});
  const DriveResult r =
      RunDrive(st.BaseUrl(), run.path().toStdString(), kTwoSongs, 120000, {"--timing"});
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  EXPECT_EQ(r.exitCode, 0);
  const QJsonObject d = r.lastDump();
  const QString line = Caption(d, "标签2");
  // One of the long lines, cut.
  EXPECT_TRUE(line.contains(QString::fromUtf8("一行很长的歌词一行很长的歌词")))
      << line.left(40).toStdString();
  EXPECT_TRUE(line.endsWith(QString::fromUtf8("…")));
  EXPECT_LE(line.toUtf8().size(), static_cast<qsizetype>(kShownTextMaxBytes));
  EXPECT_EQ(d["overlay"].toObject()["text"].toString(), line);

  const int peakKb = PeakRssKb(r, true);
  ASSERT_GT(peakKb, 0);
  std::printf("peak %d MB against %d MB over ordinary songs\n", peakKb / 1024,
              plainPeakKb / 1024);
  // The 7 MB title arrives in a 7 MB body and is parsed once; a copy per label,
  // per tooltip or per redraw would show as tens of megabytes more.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kExtraMb = 250;  // shadow memory and quarantine
#else
  constexpr int kExtraMb = 80;
#endif
  EXPECT_LT(peakKb - plainPeakKb, kExtraMb * 1024);
}

}  // namespace
}  // namespace orvane::e2e
