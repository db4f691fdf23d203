#pragma once
// org.freedesktop.secrets on a bus of the test's own, on a thread of its
// own, that answers every call only after `delayMs` (a keyring whose prompt
// the user answers late, a store that hangs), and then with an error, so
// the caller's job ends in failure. delayMs < 0: it never answers.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace orvane {

class SlowSecretService : public QDBusVirtualObject {
 public:
  SlowSecretService(const QString& address, int delayMs) : delayMs_(delayMs) {
    thread_.start();
    moveToThread(&thread_);
    QMetaObject::invokeMethod(
        this,
        [this, address] {
          bus_ = std::make_unique<QDBusConnection>(
              QDBusConnection::connectToBus(address, QStringLiteral("slow-secrets")));
          registered_ = bus_->registerService(QStringLiteral("org.freedesktop.secrets")) &&
                        bus_->registerVirtualObject(QStringLiteral("/"), this,
                                                    QDBusConnection::SubPath);
        },
        Qt::BlockingQueuedConnection);
  }
  ~SlowSecretService() override {
    stopping_ = true;
    for (std::thread& t : late_) t.join();
    QMetaObject::invokeMethod(
        this,
        [this] {
          bus_.reset();
          QDBusConnection::disconnectFromBus(QStringLiteral("slow-secrets"));
          moveToThread(QThread::currentThread()->thread());
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  SlowSecretService(const SlowSecretService&) = delete;
  SlowSecretService& operator=(const SlowSecretService&) = delete;

  bool registered() const { return registered_; }
  int calls() const { return calls_; }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    ++calls_;
    const QDBusMessage reply = message.createErrorReply(
        QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("too late"));
    if (delayMs_ < 0) return true;  // like a prompt nobody answers
    const int delay = delayMs_;
    late_.emplace_back([this, connection, reply, delay] {
      for (int waited = 0; waited < delay && !stopping_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!stopping_) QDBusConnection(connection).send(reply);
    });
    return true;
  }

 private:
  int delayMs_;
  QThread thread_;
  std::unique_ptr<QDBusConnection> bus_;
  bool registered_ = false;
  std::atomic<int> calls_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> late_;
};

}  // namespace orvane
