#pragma once
// A D-Bus daemon of the test's own (dbus-daemon --session), so a test never
// touches the user's session bus. Ends with the object.

#include <QProcess>
#include <QString>

namespace orvane {

class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000)) return;
    while (address_.isEmpty() && daemon_.waitForReadyRead(5000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // "" when the daemon did not start.
  QString address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

}  // namespace orvane
