#include "platform/session/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace orvane {
namespace {

constexpr int kConnectMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");

// Holds an exclusive lock on a file for the life of the object.
class FileLock {
 public:
  explicit FileLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// Asks a running program to raise its window; false when none answers.
bool AskToRaise(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kConnectMs)) return false;
  socket.write(kRaise);
  socket.waitForBytesWritten(kConnectMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
  return true;
}

}  // namespace

class SingleInstance::Impl {
 public:
  QString path;
  QLocalServer server;
  std::function<void()> onRaise;

  void Accept() {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // A line may arrive in pieces; act on whole lines only.
        while (socket->canReadLine()) {
          if (socket->readLine() == kRaise && onRaise) onRaise();
        }
        if (socket->bytesAvailable() > kRaise.size()) socket->abort();  // not ours
      });
    }
  }
};

SingleInstance::SingleInstance(std::string socketPath) : impl_(std::make_unique<Impl>()) {
  impl_->path = QString::fromStdString(socketPath);
}

SingleInstance::~SingleInstance() {
  impl_->server.close();  // removes the socket file
}

// $XDG_RUNTIME_DIR, or where it is not set, the private directory Qt makes
// for the user in the temporary directory (mode 0700, checked to be ours).
std::string SingleInstance::DefaultSocketPath(const std::string& program) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty())
    return QDir::temp()
        .filePath(QStringLiteral("%1-%2.socket")
                      .arg(QString::fromStdString(program))
                      .arg(static_cast<qint64>(::getuid())))
        .toStdString();
  return (dir + '/' + QString::fromStdString(program) + QStringLiteral(".socket")).toStdString();
}

bool SingleInstance::Claim(std::function<void()> onRaise) {
  impl_->onRaise = std::move(onRaise);
  const FileLock lock(impl_->path + QStringLiteral(".lock"));
  if (AskToRaise(impl_->path)) return false;
  // Nobody answers: a socket file left behind by a program that ended badly.
  QLocalServer::removeServer(impl_->path);
  impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (impl_->server.listen(impl_->path)) {
    QObject::connect(&impl_->server, &QLocalServer::newConnection, &impl_->server,
                     [this] { impl_->Accept(); });
  }
  return true;
}

}  // namespace orvane
