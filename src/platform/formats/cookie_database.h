#pragma once
// A browser's cookie database, opened on our private copy of it and read
// as something a stranger could have written: views and triggers are off (a
// "cookies" that is a recursive view would never end), the table asked for
// must be a real table, strings are capped, the page cache is small, and
// every statement stops when the caller stops or its deadline passes.

#include <sqlite3.h>

#include <stop_token>
#include <string>

#include "platform/formats/bounded_copy.h"

namespace orvane {

class CookieDatabase {
 public:
  // `path` is the private copy; its -wal or -journal beside it is read too.
  CookieDatabase(const std::string& path, std::stop_token stop, ImportDeadline deadline);
  ~CookieDatabase();
  CookieDatabase(const CookieDatabase&) = delete;
  CookieDatabase& operator=(const CookieDatabase&) = delete;

  bool ok() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  // True when `table` is an ordinary table (not a view) with `column`.
  bool HasColumn(const char* table, const char* column) const;

  // Integer value of meta(key, value) for `key` ("version"); `otherwise`
  // when there is none.
  long long MetaInteger(const char* key, long long otherwise) const;

  // True when a statement ended because the caller stopped or time ran out.
  bool interrupted() const;

 private:
  static int Progress(void* self);

  sqlite3* db_ = nullptr;
  std::stop_token stop_;
  ImportDeadline deadline_;
};

// Binds nothing, steps one statement; a helper for the readers.
class Statement {
 public:
  Statement(const CookieDatabase& db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  bool Next();  // true on a row
  std::string Text(int column) const;
  std::string Blob(int column) const;
  long long Integer(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace orvane
