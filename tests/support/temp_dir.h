#pragma once
// A private temporary directory for one test: made (mode 0700) when the object
// is, removed with everything under it when the object goes, directories the
// test left unreadable or unwritable included. Links inside are removed, never
// followed.

#include <string>

namespace orvane {

class TempDir {
 public:
  // Makes <system temporary directory>/<prefix>-XXXXXX; throws when it cannot,
  // so the test fails before it writes anywhere else.
  explicit TempDir(const std::string& prefix = "orvane-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace orvane
