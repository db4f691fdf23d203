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

namespace orvane {
namespace {

constexpr int kConnectMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");

// Holds an exclusive lock on a file for the life of the object.
class FileLock {
 public:
  explicit FileLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
        const QByteArray line = socket->readAll();
        if (line.startsWith(kRaise.trimmed()) && onRaise) onRaise();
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

std::string SingleInstance::DefaultSocketPath(const std::string& program) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QString name = QString::fromStdString(program);
  if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
    return (QString::fromLocal8Bit(runtime) + '/' + name + QStringLiteral(".socket")).toStdString();
  return QDir::temp()
      .filePath(QStringLiteral("%1-%2.socket").arg(name).arg(static_cast<qint64>(::getuid())))
      .toStdString();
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
