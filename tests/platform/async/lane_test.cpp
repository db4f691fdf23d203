// The lane and its held queue: one handler at a time, what arrives meanwhile
// held by the rules of its kind, waits that let others run, and jobs that
// are called off let go of their waits.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <string>
#include <vector>

#include "platform/async/held_queue.h"
#include "platform/async/lane.h"
#include "platform/async/pending.h"
#include "platform/async/worker.h"
#include "support/run_task.h"

namespace orvane {
namespace {

// --- the queue's rules, without Qt ---

std::string Names(const HeldQueue<std::string>& q) {
  std::string out;
  for (const auto& h : q.items()) out += (out.empty() ? "" : " ") + h.item;
  return out;
}

TEST(HeldQueue, KeepsArrivalOrderAndTheRulesOfEachKind) {
  struct Step {
    HeldKind kind;
    int key;
    const char* name;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string expected;
  };
  const Case cases[] = {
      {"arrival order", {{HeldKind::Ordinary, 0, "a"}, {HeldKind::Skip, 0, "next"}, {HeldKind::Keep, 1, "quit"}},
       "a next quit"},
      {"a volume replaces the held volume and takes the newest place",
       {{HeldKind::Latest, 7, "vol10"}, {HeldKind::Ordinary, 0, "a"}, {HeldKind::Latest, 7, "vol90"}},
       "a vol90"},
      {"a timer ticks once however often it fired",
       {{HeldKind::Once, 3, "tick"}, {HeldKind::Ordinary, 0, "a"}, {HeldKind::Once, 3, "tick2"}},
       "tick a"},
      {"a comeback goes first",
       {{HeldKind::Ordinary, 0, "a"}, {HeldKind::Resume, 0, "back"}, {HeldKind::Ordinary, 0, "b"}},
       "back a b"},
      {"a second quit adds nothing", {{HeldKind::Keep, 1, "quit"}, {HeldKind::Keep, 1, "quit2"}}, "quit"},
  };
  for (const Case& c : cases) {
    HeldQueue<std::string> q;
    for (const Step& s : c.steps) q.Push(s.kind, s.key, s.name);
    EXPECT_EQ(Names(q), c.expected) << c.what;
  }
}

TEST(HeldQueue, AtTheBoundNextsGoFirstAndWhatMustNotBeLostStays) {
  HeldQueue<std::string> q;
  for (int i = 0; i < 300; ++i) q.Push(HeldKind::Skip, 0, "next");
  EXPECT_EQ(q.size(), HeldQueue<std::string>::kBound);
  // Volumes are not dropped for Nexts: the first makes room, the rest replace it.
  for (int v = 1; v <= 100; ++v) q.Push(HeldKind::Latest, 7, "vol" + std::to_string(v));
  EXPECT_EQ(q.size(), HeldQueue<std::string>::kBound);
  EXPECT_EQ(q.items().back().item, "vol100");
  // A pasted sign-in, ShowWindow and Quit all stay.
  EXPECT_TRUE(q.Push(HeldKind::Keep, 0, "sign-in"));
  EXPECT_TRUE(q.Push(HeldKind::Keep, 2, "show"));
  EXPECT_TRUE(q.Push(HeldKind::Keep, 1, "quit"));
  EXPECT_EQ(q.size(), HeldQueue<std::string>::kBound);
  const std::string names = Names(q);
  EXPECT_EQ(names.substr(names.rfind("vol100")), "vol100 sign-in show quit");

  // Full of things that are no Next: an ordinary click is dropped, a Keep is not.
  HeldQueue<std::string> full;
  for (int i = 0; i < 16; ++i) full.Push(HeldKind::Ordinary, 0, "click" + std::to_string(i));
  EXPECT_FALSE(full.Push(HeldKind::Ordinary, 0, "late"));
  EXPECT_FALSE(full.Push(HeldKind::Skip, 0, "next"));
  EXPECT_TRUE(full.Push(HeldKind::Keep, 1, "quit"));
  EXPECT_EQ(full.items().back().item, "quit");
  EXPECT_EQ(full.size(), 16u);
  EXPECT_EQ(full.items()[14].item, "click14");  // the newest click made room
  // A flood of typed text stops at the cap instead of growing without end.
  HeldQueue<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.Push(HeldKind::Keep, 0, "text");
  EXPECT_EQ(texts.size(), HeldQueue<std::string>::kKeepCap);
}

// --- jobs and the lane, on the event loop ---

void RunLoopFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void RunLoopUntilQuiet(const Lane& lane, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!lane.quiet() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

Task<void> Handler(std::vector<std::string>& log, std::string name, Pending<void> gate) {
  log.push_back(name + " starts");
  co_await gate;
  log.push_back(name + " ends");
}

TEST(Lane, WhatArrivesDuringAWaitForARequestRunsAfterItInOrder) {
  Lane lane(15000);
  std::vector<std::string> log;
  Pending<void> request;
  lane.Arrive(HeldKind::Ordinary, 0, [&] { return Handler(log, "next", request); });
  EXPECT_TRUE(lane.busy());
  Pending<void> done;
  done.Resolve();
  lane.Post(HeldKind::Skip, 0, [&] { return Handler(log, "mpris next", done); });
  lane.Arrive(HeldKind::Ordinary, 0, [&] { return Handler(log, "click", done); });
  RunLoopFor(50);
  EXPECT_EQ(log, std::vector<std::string>{"next starts"});
  request.Resolve();
  RunLoopUntilQuiet(lane);
  EXPECT_EQ(log, (std::vector<std::string>{"next starts", "next ends", "mpris next starts",
                                           "mpris next ends", "click starts", "click ends"}));
}

TEST(Lane, PostedWorkNeverRunsOnTheCallersStack) {
  Lane lane(15000);
  bool ran = false;
  lane.Post(HeldKind::Ordinary, 0, [&]() -> Task<void> {
    ran = true;
    return {};
  });
  EXPECT_FALSE(ran);
  RunLoopUntilQuiet(lane);
  EXPECT_TRUE(ran);
}

Task<void> Settle(Lane& lane, std::vector<std::string>& log) {
  log.push_back("apply font");
  co_await lane.Wait(60);
  log.push_back("apply colours");
}

TEST(Lane, AWaitThatDispatchesLetsHeldHandlersRunThenComesBackFirst) {
  Lane lane(15000);
  std::vector<std::string> log;
  Pending<void> held;
  Pending<void> never;  // resolved below, after the wait has come back
  lane.Arrive(HeldKind::Ordinary, 0, [&] { return Settle(lane, log); });
  lane.Post(HeldKind::Once, 1, [&] { return Handler(log, "tick", never); });
  lane.Post(HeldKind::Ordinary, 0, [&] { return Handler(log, "click", held); });
  RunLoopFor(150);
  // The tick ran during the wait and holds the lane on its "request": the
  // waiting handler's time is up, but it comes back only once the lane is free.
  EXPECT_EQ(log, (std::vector<std::string>{"apply font", "tick starts"}));
  never.Resolve();
  RunLoopFor(30);
  held.Resolve();
  RunLoopUntilQuiet(lane);
  EXPECT_EQ(log, (std::vector<std::string>{"apply font", "tick starts", "tick ends", "apply colours",
                                           "click starts", "click ends"}));
}

TEST(Lane, ClosingCallsOffTheHandlersAndTheirWaitsLetGo) {
  bool abandoned = false;
  bool resumed = false;
  {
    Lane lane(15000);
    Pending<void> request;
    request.OnAbandon([&] { abandoned = true; });
    lane.Arrive(HeldKind::Ordinary, 0, [&]() -> Task<void> {
      return [](Pending<void> r, bool& flag) -> Task<void> {
        co_await r;
        flag = true;
      }(request, resumed);
    });
    lane.Post(HeldKind::Ordinary, 0, [&]() -> Task<void> {
      ADD_FAILURE() << "a held handler ran after the close";
      return {};
    });
    lane.Close();
    EXPECT_TRUE(abandoned);
    request.Resolve();  // too late: nobody waits
    RunLoopFor(30);
  }
  EXPECT_FALSE(resumed);
  EXPECT_EQ(RunningJobs(), 0);
}

TEST(Lane, AJobCarriesItsDeadlineAcrossItsWaits) {
  Lane lane(1000);
  long leftBefore = -1, leftAfter = -1;
  lane.Arrive(HeldKind::Ordinary, 0, [&]() -> Task<void> {
    return [](long& before, long& after) -> Task<void> {
      before = JobTimeLeftMs(-1);
      co_await Sleep(120);
      after = JobTimeLeftMs(-1);
    }(leftBefore, leftAfter);
  });
  EXPECT_EQ(JobTimeLeftMs(-1), -1);  // outside the job, no deadline
  RunLoopUntilQuiet(lane);
  EXPECT_GT(leftBefore, 900);
  EXPECT_LE(leftAfter, leftBefore - 100);
}

TEST(Worker, GivesItsResultBackOnTheLoopAndStopsWhenItsWaiterGoes) {
  EXPECT_EQ(RunTask(OnWorker([](std::stop_token) { return 6 * 7; })), 42);

  std::atomic<bool> sawStop{false};
  auto job = Spawn([](std::atomic<bool>& saw) -> Task<void> {
    co_await OnWorker([&saw](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      saw = true;
    });
    ADD_FAILURE() << "resumed after being called off";
  }(sawStop));
  job->Cancel();
  StopAllWorkers();
  EXPECT_TRUE(sawStop.load());
}

}  // namespace
}  // namespace orvane
