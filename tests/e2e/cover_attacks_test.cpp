// The real program meets covers made to hurt it: a JPEG of 20,000 empty scans,
// a real 8192 x 8192 JPEG, a PNG that inflates to 256 MB, and an SVG whose
// picture is a local file (here a FIFO, which shows any open). The next-song
// click stays short, memory stays near a normal song's, the attacks show no
// picture, the honest large cover shows one, and the FIFO is never opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "e2e/drive_session.h"
#include "station/station.h"

namespace orvane::e2e {
namespace {

using station::Endpoint;
using station::Fault;

// The program alone (the station runs in the test's process); a normal song
// peaks at about 100 MB. AddressSanitizer's shadow memory roughly doubles it.
// The click is meant to be done within a second; the decoder stops any cover
// after 250 ms of work. The bound allows for a shared, busy machine, where a
// healthy click alone has been seen to take 400 ms (load average 12 on 2 cores).
#if defined(__SANITIZE_ADDRESS__)
constexpr double kPeakBoundMb = 400;
constexpr int kClickBoundMs = 4000;
#else
constexpr double kPeakBoundMb = 150;
constexpr int kClickBoundMs = 2000;
#endif

// Watches a FIFO from another thread: opening its writing end without
// blocking succeeds only while some process has it open for reading.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          opened_ = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~FifoWatch() {
    stop_ = true;
    thread_.join();
  }
  bool opened() const { return opened_; }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread thread_;
};

struct Case {
  const char* name;
  Fault fault;
  bool picture;  // whether the cover shows one
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class CoverAttacks : public ::testing::TestWithParam<Case> {};

TEST_P(CoverAttacks, TheClickStaysShortAndMemoryBounded) {
  const Case& c = GetParam();
  QTemporaryDir run;
  ASSERT_TRUE(run.isValid());
  const std::string fifo = run.filePath("cover.fifo").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  station::Station station;
  ASSERT_TRUE(station.Start());
  station.SetSvgReference(fifo);
  station.SetFault(Endpoint::Cover, {.fault = c.fault});
  const std::string script =
      "click 下一曲\nwaitstate 3 8000\nwait 300\nstats\ndump\nclose\n";
  DriveResult r;
  bool fifoOpened = false;
  {
    FifoWatch watch(fifo);
    r = RunDrive(station.BaseUrl(), run.filePath("app").toStdString(), script, 120000,
                 {"--timing"});
    fifoOpened = watch.opened();
  }
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
  EXPECT_FALSE(fifoOpened) << "the program opened the file the SVG names";
  EXPECT_FALSE(station.Requests(Endpoint::Cover).empty());

  int clickMs = -1;
  QJsonObject stats, wait;
  for (const QJsonObject& line : r.lines) {
    if (line["command"].toString() == QStringLiteral("click 下一曲")) clickMs = line["ms"].toInt();
    if (line.contains("peakRssKb")) stats = line;
    if (line.contains("waitstate")) wait = line;
  }
  EXPECT_TRUE(wait["reached"].toBool()) << "the song did not play";
  ASSERT_GE(clickMs, 0);
  EXPECT_LT(clickMs, kClickBoundMs);
  const double peakMb = stats["peakRssKb"].toDouble() / 1024;
  const double rssMb = stats["rssKb"].toDouble() / 1024;
  EXPECT_GT(peakMb, 0);
  EXPECT_LT(peakMb, kPeakBoundMb);
  EXPECT_EQ(Control(r.lastDump(), "图片框1")["picture"].toBool(), c.picture);
  std::printf("[ cover ] %s: click %d ms, RSS %.1f MB, peak %.1f MB\n", c.name, clickMs, rssMb,
              peakMb);
}

INSTANTIATE_TEST_SUITE_P(
    Covers, CoverAttacks,
    ::testing::Values(Case{"normal", Fault::None, true}, Case{"scanbomb", Fault::ScanBomb, false},
                      Case{"bigcover", Fault::BigCover, true},
                      Case{"pngbomb", Fault::PngBomb, false},
                      Case{"svgcover", Fault::SvgCover, false}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace orvane::e2e
