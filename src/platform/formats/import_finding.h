#pragma once
// What the import found in one browser profile or place, shared by the
// Firefox and the Chromium readers and the import that runs them.

#include <cstdint>
#include <string>

#include "platform/formats/bounded_copy.h"

namespace orvane {

// Worst to best as the user would read them: a later value tells more.
enum class Finding {
  kNotLooked,          // time ran out or the import was called off first
  kAbsent,             // nothing there
  kRefused,            // not the user's own, a link that may not be followed, not a file
  kNoProfiles,         // the browser's folder, but no profile in it
  kUnreadable,         // not a cookie database we can read
  kTooBig,             // a file bigger than the import reads
  kNoSession,          // read: no session of the service
  kUnknownEncryption,  // the session is encrypted in a way we do not read
  kKeyringMissing,     // encrypted with a key from a keyring that has no such key
  kExpired,            // only an expired session
  kSessionOnly,        // the session lives in the browser's memory only
  kKeyringUnanswered,  // the keyring did not answer in time (maybe it asks the user)
  kKeyringLocked,      // the key is in a locked keyring
  kSession,            // a valid session
};

// The more telling of two findings.
inline Finding MoreTelling(Finding a, Finding b) {
  return a < b ? b : a;
}

// What a copy that did not come to be says of the profile. A missing
// database is a profile with no session in it.
inline Finding FromCopy(CopyResult result) {
  switch (result) {
    case CopyResult::kCopied:
      return Finding::kSession;
    case CopyResult::kMissing:
      return Finding::kNoSession;
    case CopyResult::kRefused:
      return Finding::kRefused;
    case CopyResult::kTooBig:
      return Finding::kTooBig;
    case CopyResult::kStopped:
      return Finding::kNotLooked;
    case CopyResult::kFailed:
      return Finding::kUnreadable;
  }
  return Finding::kUnreadable;
}

struct ProfileRead {
  Finding finding = Finding::kNotLooked;
  std::string session;              // "dbcl2=V;ck=V;bid=V;" when finding is kSession
  std::int64_t lastUsedMicros = 0;  // the dbcl2 cookie's last use, microseconds since 1970
};

}  // namespace orvane
