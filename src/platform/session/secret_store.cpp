#include "platform/session/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

namespace orvane {
namespace {

constexpr char kService[] = "orvane";
constexpr std::size_t kSecretMaxBytes = 16 * 1024;

// Runs `job` to its end or to the time limit; true when it finished without
// error (or, with `missingIsFine`, found nothing to act on). The user's input
// waits meanwhile: no click is handled inside the one that asked.
bool Run(QKeychain::Job& job, bool missingIsFine = false) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);  // a secret never lands in a plain file behind our back
  QEventLoop loop;
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(kSecretStoreWaitMs, &loop, &QEventLoop::quit);
  job.start();
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return finished && (job.error() == QKeychain::NoError ||
                      (missingIsFine && job.error() == QKeychain::EntryNotFound));
}

}  // namespace

bool SecretStoreAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

bool WriteSecret(std::string_view key, std::string_view value) {
  if (value.size() > kSecretMaxBytes) return false;
  QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
  job.setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  job.setTextData(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  return Run(job);
}

std::optional<std::string> ReadSecret(std::string_view key) {
  QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
  job.setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  if (!Run(job)) return std::nullopt;
  std::string text = job.textData().toStdString();
  if (text.size() > kSecretMaxBytes) return std::nullopt;
  return text;
}

bool DeleteSecret(std::string_view key) {
  QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
  job.setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  return Run(job, true);
}

}  // namespace orvane
