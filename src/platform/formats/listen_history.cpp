#include "platform/formats/listen_history.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/formats/private_file.h"

namespace orvane {
namespace {

// Cut on a UTF-8 character boundary.
std::string Capped(std::string s) {
  if (s.size() <= kHistoryFieldMaxBytes) return s;
  std::size_t end = kHistoryFieldMaxBytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

std::string Text(const QJsonObject& o, const char* key) {
  return Capped(o.value(QLatin1String(key)).toString().toStdString());
}

}  // namespace

void ListenHistory::Add(HistorySong song) {
  for (std::string* field : {&song.sid, &song.title, &song.artist, &song.albumtitle, &song.album})
    *field = Capped(std::move(*field));
  songs.push_front(std::move(song));
  while (songs.size() > kHistoryMaxSongs) songs.pop_back();
}

HistorySong* ListenHistory::Find(const std::string& sid) {
  if (sid.empty()) return nullptr;
  for (HistorySong& song : songs)
    if (song.sid == sid) return &song;
  return nullptr;
}

ListenHistory LoadHistory(const std::string& path) {
  ListenHistory history;
  std::string bytes;
  if (!ReadPrivateFile(path, kHistoryFileMaxBytes, bytes)) return history;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
  const QJsonArray list = doc.object().value(QLatin1String("history")).toArray();
  for (const QJsonValue& value : list) {
    if (history.songs.size() >= kHistoryMaxSongs) break;
    const QJsonObject o = value.toObject();
    HistorySong song;
    song.sid = Text(o, "sid");
    song.title = Text(o, "title");
    song.artist = Text(o, "artist");
    song.albumtitle = Text(o, "albumtitle");
    song.album = Text(o, "album");
    song.when = static_cast<std::int64_t>(o.value(QLatin1String("when")).toDouble());
    song.heart = o.value(QLatin1String("heart")).toBool();
    history.songs.push_back(std::move(song));
  }
  return history;
}

bool SaveHistory(const std::string& path, const ListenHistory& history) {
  QJsonArray list;
  for (const HistorySong& song : history.songs) {
    QJsonObject o;
    o.insert(QLatin1String("sid"), QString::fromStdString(song.sid));
    o.insert(QLatin1String("title"), QString::fromStdString(song.title));
    o.insert(QLatin1String("artist"), QString::fromStdString(song.artist));
    o.insert(QLatin1String("albumtitle"), QString::fromStdString(song.albumtitle));
    o.insert(QLatin1String("album"), QString::fromStdString(song.album));
    o.insert(QLatin1String("when"), static_cast<double>(song.when));
    o.insert(QLatin1String("heart"), song.heart);
    list.append(o);
  }
  QJsonObject root;
  root.insert(QLatin1String("history"), list);
  const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
  if (static_cast<std::size_t>(bytes.size()) > kHistoryFileMaxBytes) return false;
  return WritePrivateFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace orvane
