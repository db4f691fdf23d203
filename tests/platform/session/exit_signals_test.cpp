// SIGTERM, SIGHUP and SIGINT reach the program as events of its loop, each
// once, and a flood of them neither blocks the sender nor loses the first.
#include "platform/session/exit_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <csignal>
#include <vector>

namespace orvane {
namespace {

std::vector<int> RunUntil(std::vector<int>& heard, std::size_t count) {
  QElapsedTimer clock;
  clock.start();
  while (heard.size() < count && clock.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return heard;
}

TEST(ExitSignals, EachSignalIsReadFromTheLoop) {
  std::vector<int> heard;
  {
    ExitSignals exitSignals([&heard](int s) { heard.push_back(s); });
    ASSERT_TRUE(exitSignals.installed());
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    ::raise(SIGINT);
    EXPECT_TRUE(heard.empty()) << "nothing runs inside the signal handler";
    EXPECT_EQ(RunUntil(heard, 3), (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));

    // Far more than a wake-up reads: the sender never blocks, the first are kept.
    heard.clear();
    for (int i = 0; i < 20000; ++i) ::raise(SIGTERM);
    RunUntil(heard, 20000);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), SIGTERM);
  }
  // Gone: the disposition before it is back.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace orvane
