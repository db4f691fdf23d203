#include "platform/formats/secret_service.h"

#include <sys/stat.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMap>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace orvane {
namespace {

using Attributes = QMap<QString, QString>;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
constexpr int kItemsMax = 8;                   // per application
constexpr qsizetype kPasswordMaxBytes = 1024;  // Chromium's is 16 bytes of base64
constexpr auto kPoll = std::chrono::milliseconds(5);

enum class Answer { kReply, kError, kUnanswered };

// Sends `call` and waits for its answer without an event loop of our own:
// the connection's own thread receives it, we look every few milliseconds.
Answer Call(const QDBusConnection& bus, const QDBusMessage& call, const std::stop_token& stop,
            ImportDeadline deadline, QDBusMessage& reply) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ImportClock::now());
  if (left.count() <= 0 || stop.stop_requested()) return Answer::kUnanswered;
  QDBusPendingCall pending =
      bus.asyncCall(call, static_cast<int>(std::min<long long>(left.count() + 100, 1 << 30)));
  while (!pending.isFinished()) {
    if (ShouldStop(stop, deadline)) return Answer::kUnanswered;
    std::this_thread::sleep_for(kPoll);
  }
  reply = pending.reply();
  if (reply.type() == QDBusMessage::ReplyMessage) return Answer::kReply;
  // Our own time-out of the call is the deadline too.
  if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
    return Answer::kUnanswered;
  return Answer::kError;
}

QList<QDBusObjectPath> Paths(const QVariant& value) {
  return qdbus_cast<QList<QDBusObjectPath>>(value);
}

struct Lookup {
  const QDBusConnection& bus;
  const std::stop_token& stop;
  ImportDeadline deadline;
  KeyringAnswer answer;
  bool locked = false;
  bool unanswered = false;
  bool refused = false;

  bool Ask(const QDBusMessage& call, QDBusMessage& reply) {
    switch (Call(bus, call, stop, deadline, reply)) {
      case Answer::kReply:
        return true;
      case Answer::kUnanswered:
        unanswered = true;
        return false;
      case Answer::kError:
        refused = true;
        return false;
    }
    return false;
  }

  QDBusObjectPath OpenSession() {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("OpenSession"));
    // "plain": the secret crosses the user's own session bus as it is.
    call << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    QDBusMessage reply;
    if (!Ask(call, reply) || reply.arguments().size() < 2) return {};
    return reply.arguments().at(1).value<QDBusObjectPath>();
  }

  void Search(const std::string& application, const QDBusObjectPath& session) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("SearchItems"));
    Attributes attributes;
    attributes.insert(QStringLiteral("application"), QString::fromStdString(application));
    call << QVariant::fromValue(attributes);
    QDBusMessage reply;
    if (!Ask(call, reply) || reply.arguments().size() < 2) return;
    const QList<QDBusObjectPath> unlocked = Paths(reply.arguments().at(0));
    if (!Paths(reply.arguments().at(1)).isEmpty()) locked = true;
    int items = 0;
    for (const QDBusObjectPath& item : unlocked) {
      if (++items > kItemsMax) break;
      QDBusMessage get = QDBusMessage::createMethodCall(kService, item.path(), kItemInterface,
                                                        QStringLiteral("GetSecret"));
      get << QVariant::fromValue(session);
      QDBusMessage secret;
      if (!Ask(get, secret) || secret.arguments().isEmpty()) continue;
      // (oayays): session, parameters, value, content type.
      const QDBusArgument argument = secret.arguments().at(0).value<QDBusArgument>();
      QDBusObjectPath from;
      QByteArray parameters, value;
      QString contentType;
      argument.beginStructure();
      argument >> from >> parameters >> value >> contentType;
      argument.endStructure();
      if (!value.isEmpty() && value.size() <= kPasswordMaxBytes)
        answer.passwords.push_back(value.toStdString());
    }
  }

  void CloseSession(const QDBusObjectPath& session) {
    // Nobody waits for this answer.
    bus.send(QDBusMessage::createMethodCall(kService, session.path(), kSessionInterface,
                                            QStringLiteral("Close")));
  }
};

}  // namespace

KeyringAnswer LookUpSecretService(const std::string& busAddress,
                                  const std::vector<std::string>& applications,
                                  const std::stop_token& stop, ImportDeadline deadline) {
  KeyringAnswer answer;
  if (busAddress.empty()) return answer;
  if (ShouldStop(stop, deadline)) {
    answer.state = KeyringState::kUnanswered;
    return answer;
  }
  static std::once_flag registered;
  std::call_once(registered, [] { qDBusRegisterMetaType<Attributes>(); });
  static std::atomic<int> count{0};
  const QString name = QStringLiteral("orvane-keyring-%1").arg(++count);
  KeyringAnswer result;
  {
    const QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), name);
    if (bus.isConnected()) {
      Lookup lookup{bus, stop, deadline, {}};
      const QDBusObjectPath session = lookup.OpenSession();
      if (!session.path().isEmpty()) {
        for (const std::string& application : applications) {
          lookup.Search(application, session);
          if (lookup.unanswered) break;
        }
        lookup.CloseSession(session);
      }
      result = std::move(lookup.answer);
      if (!result.passwords.empty()) {
        result.state = KeyringState::kFound;
      } else if (lookup.unanswered) {
        result.state = KeyringState::kUnanswered;
      } else if (lookup.locked) {
        result.state = KeyringState::kLocked;
      } else if (lookup.refused && session.path().isEmpty()) {
        result.state = KeyringState::kNoService;  // nobody owns the name, or it refused us
      } else if (lookup.refused) {
        result.state = KeyringState::kRefused;
      } else {
        result.state = KeyringState::kNoItem;
      }
    }
  }
  QDBusConnection::disconnectFromBus(name);
  return result;
}

std::string SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + socket;
}

}  // namespace orvane
