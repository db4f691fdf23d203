#pragma once
// A D-Bus daemon of the test's own that starts no service on demand: a call
// to a name nobody owns fails at once, and no real keyring of the machine
// is woken up. Ends with the object.

#include <QProcess>
#include <QString>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace orvane {

class QuietBus {
 public:
  QuietBus() : config_("orvane-bus") {
    const std::string file = config_.path() + "/bus.conf";
    std::ofstream(file)
        << "<busconfig><type>session</type><listen>unix:dir=" << config_.path()
        << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + QString::fromStdString(file),
                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~QuietBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  QString address() const { return address_; }

 private:
  TempDir config_;
  QProcess daemon_;
  QString address_;
};

}  // namespace orvane
