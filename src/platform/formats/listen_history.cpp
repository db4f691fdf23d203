#include "platform/formats/listen_history.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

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

// Any number a file may hold, as a time the program can show: 1e300, a
// negative or a NaN never reach the conversion, which would be undefined.
std::int64_t When(double seconds) {
  if (!(seconds > 0)) return 0;  // NaN too
  if (seconds >= static_cast<double>(kHistoryWhenMax)) return kHistoryWhenMax;
  return static_cast<std::int64_t>(seconds);
}

// One song as the file holds it, its fields bounded whoever filled them.
QByteArray SongJson(const HistorySong& song) {
  QJsonObject o;
  auto text = [&](const char* key, const std::string& value) {
    o.insert(QLatin1String(key), QString::fromStdString(Capped(value)));
  };
  text("sid", song.sid);
  text("title", song.title);
  text("artist", song.artist);
  text("albumtitle", song.albumtitle);
  text("album", song.album);
  const std::int64_t when = std::clamp<std::int64_t>(song.when, 0, kHistoryWhenMax);
  o.insert(QLatin1String("when"), static_cast<double>(when));
  o.insert(QLatin1String("heart"), song.heart);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

void ListenHistory::Add(HistorySong song) {
  for (std::string* field : {&song.sid, &song.title, &song.artist, &song.albumtitle, &song.album})
    *field = Capped(std::move(*field));
  song.when = std::clamp<std::int64_t>(song.when, 0, kHistoryWhenMax);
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
    song.when = When(o.value(QLatin1String("when")).toDouble());
    song.heart = o.value(QLatin1String("heart")).toBool();
    history.songs.push_back(std::move(song));
  }
  return history;
}

WriteResult SaveHistory(const std::string& path, const ListenHistory& history) {
  // Newest first, as many as the file holds: at the cap the oldest songs give
  // way, so the song just played (and its heart) is always kept.
  static constexpr std::string_view kHead = "{\"history\":[";
  static constexpr std::string_view kTail = "]}";
  std::string bytes(kHead);
  for (const HistorySong& song : history.songs) {
    const QByteArray one = SongJson(song);
    const std::size_t comma = bytes.size() > kHead.size() ? 1 : 0;
    if (bytes.size() + comma + static_cast<std::size_t>(one.size()) + kTail.size() >
        kHistoryFileMaxBytes)
      break;
    if (comma) bytes += ',';
    bytes.append(one.constData(), static_cast<std::size_t>(one.size()));
  }
  bytes += kTail;
  return WritePrivateFile(path, bytes);
}

}  // namespace orvane
