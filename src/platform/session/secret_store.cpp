/*
 * Wraps qtkeychain jobs as coroutines: each call makes a job under the service name in kService,
 * hands it to Start, and suspends on a Pending that the job's finished signal resolves. ResultOf
 * turns the keychain's error into a SecretResult, and only DeleteSecret counts a missing entry as
 * done. SecretStoreAvailable instead asks the bus daemon whether org.freedesktop.secrets has an
 * owner. Values over kSecretMaxBytes fail both on write and on read.
 */
#include "platform/session/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/async/pending.h"

namespace orvane {
namespace {

constexpr char kService[] = "orvane";

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// With missingIsDone true, deleting a secret that was never written gives Done; a read of it gives
// Missing.
SecretResult ResultOf(const QKeychain::Job& job, bool missingIsDone) {
  switch (job.error()) {
    case QKeychain::NoError:
      return SecretResult::Done;
    case QKeychain::EntryNotFound:
      return missingIsDone ? SecretResult::Done : SecretResult::Missing;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
      return SecretResult::Refused;
    default:
      return SecretResult::Failed;
  }
}

// Starts `job` and gives its end. The job deletes itself once the store has
// answered (never while the store still holds it), whatever happened to the
// coroutine that waited.
template <typename Done>
void Start(QKeychain::Job* job, Done done) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);  // a secret never lands in a plain file behind our back
  // The job is the context object, so the connection goes away with the job; done is captured by
  // value and does not depend on the caller's frame.
  QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) { done(*j); });
  job->start();
}

}  // namespace

Task<bool> SecretStoreAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) co_return false;
  Pending<bool> answer;
  QDBusPendingCall call = bus.interface()->asyncCall(QStringLiteral("NameHasOwner"),
                                                     QStringLiteral("org.freedesktop.secrets"));
  auto* watcher = new QDBusPendingCallWatcher(call);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [answer](QDBusPendingCallWatcher* w) {
                     QDBusPendingReply<bool> reply = *w;
                     // An error reply resolves false, the same as a name with no owner.
                     answer.Resolve(!reply.isError() && reply.value());
                     // deleteLater, not delete: the watcher is the sender whose signal runs now.
                     w->deleteLater();
                   });
  const bool registered = co_await answer;
  co_return registered;
}

Task<SecretResult> WriteSecret(std::string key, std::string value) {
  // Checked before any job exists: 16384 bytes is written, 16385 fails without reaching the store.
  if (value.size() > kSecretMaxBytes) co_return SecretResult::Failed;
  Pending<SecretResult> result;
  auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
  job->setKey(Q(key));
  job->setTextData(Q(value));
  Start(job, [result](QKeychain::Job& j) { result.Resolve(ResultOf(j, false)); });
  const SecretResult written = co_await result;
  co_return written;
}

Task<SecretRead> ReadSecret(std::string key) {
  Pending<SecretRead> result;
  auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
  job->setKey(Q(key));
  Start(job, [result](QKeychain::Job& j) {
    SecretRead read{ResultOf(j, false), {}};
    if (read.result == SecretResult::Done) {
      // The cast holds because only ReadSecret's job reaches this callback.
      read.value = static_cast<QKeychain::ReadPasswordJob&>(j).textData().toStdString();
      // The same bound on the way back: a larger stored value reads as Failed with no value, never
      // cut short.
      if (read.value.size() > kSecretMaxBytes) read = SecretRead{SecretResult::Failed, {}};
    }
    result.Resolve(std::move(read));
  });
  SecretRead read = co_await result;
  co_return read;
}

Task<SecretResult> DeleteSecret(std::string key) {
  Pending<SecretResult> result;
  auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
  job->setKey(Q(key));
  Start(job, [result](QKeychain::Job& j) { result.Resolve(ResultOf(j, true)); });
  const SecretResult deleted = co_await result;
  co_return deleted;
}

}  // namespace orvane
