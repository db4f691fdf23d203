#pragma once
// The Chromium family's profiles and the session in their Cookies
// databases. A user-data folder (~/.config/chromium, ~/.config/google-chrome
// and so on) names its profiles in "Local State", the one used last among
// them. A cookie's value is stored encrypted: "v10" with a key derived from
// the fixed password "peanuts", "v11" with one derived from the password the
// browser keeps in the Secret Service; both AES-128-CBC with an IV of 16
// spaces and a PBKDF2-HMAC-SHA1 key (salt "saltysalt", one iteration, 16
// bytes). From meta version 24 on, the plain text starts with the SHA-256
// of the cookie's host. Expiry and last use are microseconds since 1601.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/formats/bounded_copy.h"
#include "platform/formats/import_finding.h"

namespace orvane {

struct ChromiumProfile {
  std::string folder;  // "Default", "Profile 1"
  std::string name;    // Local State's name for it (the user's words), or the folder
  std::string path;    // absolute
  int rank = 1;        // 0: the profile used last; 1: any other
};

struct ChromiumProfiles {
  Finding finding = Finding::kAbsent;     // kNoProfiles, or kSession when listed
  std::vector<ChromiumProfile> profiles;  // best rank first
};

// The profiles of the user-data folder `root` (already checked to be the
// user's own directory).
ChromiumProfiles ListChromiumProfiles(const std::string& root);

// A session cookie row whose value needs the keyring's password.
struct SealedCookie {
  std::string host, name, sealed;   // sealed: the value after "v11"
  std::int64_t lastUsedMicros = 0;  // since 1970
  long long metaVersion = 0;
};

struct ChromiumRead {
  ProfileRead read;
  // The rows of the service that need the keyring (v11); the import asks
  // the keyring only when no other browser gave a session.
  std::vector<SealedCookie> sealed;
  std::string plainCk, plainBid;  // ck and bid already readable without the keyring
};

ChromiumRead ReadChromiumProfile(const ChromiumProfile& profile, ImportScratch& scratch,
                                 std::uint64_t& budget, const std::stop_token& stop,
                                 ImportDeadline deadline);

// The session in `sealed` with the keyring's passwords; kNoSession when no
// password opens a valid dbcl2.
ProfileRead OpenSealedCookies(const ChromiumRead& read, const std::vector<std::string>& passwords);

// The AES key for a password: PBKDF2-HMAC-SHA1, salt "saltysalt", 1 iteration.
std::string ChromiumKey(std::string_view password);

// The plain value of `ciphertext` (the bytes after "v10"/"v11"), with the
// host's hash removed and checked from meta version 24 on; nothing when the
// key or the padding or the hash does not fit.
std::optional<std::string> DecryptChromiumValue(std::string_view ciphertext, std::string_view key,
                                                std::string_view host, long long metaVersion);

// Microseconds since 1601 (Chromium's time) as microseconds since 1970.
std::int64_t ChromiumToUnixMicros(std::int64_t micros1601);

}  // namespace orvane
