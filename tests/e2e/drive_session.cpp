/*
 * Runs the drive program as a child process with a script on its standard input, then keeps every
 * line it printed that parses as a JSON object. RunDrive fills a DriveResult. dumps and lastDump
 * pick out the lines that carry a "window" key. Control, Caption and SongOf read nested fields out
 * of one such dump, and each yields an empty value when a key along the way is absent.
 */
#include "e2e/drive_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace orvane::e2e {

std::vector<QJsonObject> DriveResult::dumps() const {
  std::vector<QJsonObject> out;
  for (const QJsonObject& o : lines)
    if (o.contains("window")) out.push_back(o);
  return out;
}

QJsonObject DriveResult::lastDump() const {
  auto d = dumps();
  // With no dump at all an empty object comes back, so lookups on it give empty values instead of
  // failing.
  return d.empty() ? QJsonObject{} : d.back();
}

DriveResult RunDrive(const std::string& service, const std::string& runDir,
                     const std::string& script, int timeoutMs, const QStringList& extraArgs) {
  DriveResult result;
  QProcess proc;
  // A run directory the program cannot write sends the settings to
  // $XDG_CONFIG_HOME/orvane: a fresh one per run, never the tester's own.
  QTemporaryDir configHome;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", configHome.path());
  proc.setProcessEnvironment(env);
  QStringList args{"--run-dir", QString::fromStdString(runDir)};
  if (!service.empty()) args << "--service" << QString::fromStdString(service);
  args << extraArgs;
  proc.start(QStringLiteral(ORVANE_DRIVE_PATH), args);
  // If the program does not start within 10 s, the result goes back default-constructed and the
  // script is never sent.
  if (!proc.waitForStarted(10000)) return result;
  proc.write(QByteArray::fromStdString(script));
  // Closing the write channel sends end-of-file once the whole script has been written.
  proc.closeWriteChannel();
  result.finished = proc.waitForFinished(timeoutMs);
  if (!result.finished) {
    // On timeout the process is killed and given up to 5 s to be reaped, so its exit code and
    // output can still be read below.
    proc.kill();
    proc.waitForFinished(5000);
  }
  result.exitCode = proc.exitCode();
  result.stderrText = proc.readAllStandardError();
  const QList<QByteArray> out = proc.readAllStandardOutput().split('\n');
  for (const QByteArray& line : out) {
    // Blank lines and lines that are not JSON objects are dropped, so lines holds only parsed
    // objects, in output order.
    if (line.trimmed().isEmpty()) continue;
    QJsonDocument doc = QJsonDocument::fromJson(line);
    if (doc.isObject()) result.lines.push_back(doc.object());
  }
  return result;
}

QJsonObject Control(const QJsonObject& dump, const char* name) {
  return dump["controls"].toObject()[QString::fromUtf8(name)].toObject();
}

QString Caption(const QJsonObject& dump, const char* name) {
  return Control(dump, name)["caption"].toString();
}

QJsonObject SongOf(const QJsonObject& dump) {
  return dump["state"].toObject()["currentSong"].toObject();
}

}  // namespace orvane::e2e
