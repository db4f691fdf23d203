/*
 * Hands work to the user-interface thread's event loop by a queued call on the application object,
 * and runs blocking work on threads of its own, listed where only that thread touches them. Each
 * start first joins and drops workers whose work has returned; StopAllWorkers asks all to stop,
 * then joins them.
 */
#include "platform/async/post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {
namespace {

struct Worker {
  std::thread thread;
  std::stop_source stop;
  // Set by the thread once its work returns, so ReapFinished joins only threads that are ending.
  std::shared_ptr<std::atomic<bool>> done;
};

// Touched by the user-interface thread only.
std::vector<Worker>& Workers() {
  static std::vector<Worker> workers;
  return workers;
}

void ReapFinished() {
  auto& workers = Workers();
  for (auto it = workers.begin(); it != workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void PostToLoop(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void StartWorker(std::function<void(std::stop_token)> work, std::stop_source stop) {
  ReapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::stop_token token = stop.get_token();
  std::thread thread([work = std::move(work), token, done] {
    work(token);
    done->store(true);
  });
  Workers().push_back(Worker{std::move(thread), std::move(stop), std::move(done)});
}

void StopAllWorkers() {
  auto& workers = Workers();
  // Every stop is asked before any join, so workers wind down together rather than one after
  // another.
  for (Worker& w : workers) w.stop.request_stop();
  for (Worker& w : workers) w.thread.join();
  workers.clear();
}

}  // namespace orvane
