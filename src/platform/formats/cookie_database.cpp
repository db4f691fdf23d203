#include "platform/formats/cookie_database.h"

namespace orvane {
namespace {

constexpr int kValueMaxBytes = 1 << 20;
constexpr int kProgressSteps = 1000;  // VM instructions between looks at the clock
constexpr int kCacheKiB = 1024;

}  // namespace

CookieDatabase::CookieDatabase(const std::string& path, std::stop_token stop,
                               ImportDeadline deadline)
    : stop_(std::move(stop)), deadline_(deadline) {
  // Read-write on our own copy: SQLite rebuilds the log's index in a -shm
  // beside it, or rolls a hot journal back, so the copy reads as the browser
  // saw it. Nothing is ever written back to the browser's files.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kValueMaxBytes);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kValueMaxBytes);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_progress_handler(db, kProgressSteps, &CookieDatabase::Progress, this);
  const std::string pragmas = "PRAGMA query_only=1; PRAGMA mmap_size=0; PRAGMA cache_size=-" +
                              std::to_string(kCacheKiB) + ";";
  if (sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  db_ = db;
}

CookieDatabase::~CookieDatabase() {
  sqlite3_close(db_);
}

int CookieDatabase::Progress(void* self) {
  const auto* db = static_cast<const CookieDatabase*>(self);
  return ShouldStop(db->stop_, db->deadline_) ? 1 : 0;
}

bool CookieDatabase::interrupted() const {
  return ShouldStop(stop_, deadline_);
}

bool CookieDatabase::HasColumn(const char* table, const char* column) const {
  if (db_ == nullptr) return false;
  sqlite3_stmt* stmt = nullptr;
  // The schema's own record says what the name is: a view or a virtual
  // table named like the cookie table is not read.
  const char* sql =
      "SELECT 1 FROM sqlite_master AS m, pragma_table_info(m.name) AS c "
      "WHERE m.type = 'table' AND m.name = ?1 AND m.sql NOT LIKE 'CREATE VIRTUAL%' "
      "AND c.name = ?2";
  bool found = false;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, column, -1, SQLITE_STATIC);
    found = sqlite3_step(stmt) == SQLITE_ROW;
  }
  sqlite3_finalize(stmt);
  return found;
}

long long CookieDatabase::MetaInteger(const char* key, long long otherwise) const {
  if (!HasColumn("meta", "value")) return otherwise;
  Statement statement(*this,
                      "SELECT value FROM meta WHERE key = '" + std::string(key) + "' LIMIT 1");
  if (!statement.ok() || !statement.Next()) return otherwise;
  return statement.Integer(0);
}

Statement::Statement(const CookieDatabase& db, const std::string& sql) {
  if (!db.ok() || sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

bool Statement::Next() {
  return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_ROW;
}

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string Statement::Blob(int column) const {
  const auto* blob = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  if (blob == nullptr) return {};
  return std::string(blob, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

long long Statement::Integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

}  // namespace orvane
