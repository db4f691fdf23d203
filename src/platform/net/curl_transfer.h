#pragma once
// What every libcurl transfer of the program shares: the once-only global
// initialisation, the limits no request may escape (http and https only,
// redirects included; certificates verified; a total time-out, a connect
// time-out and a low-speed limit; a body cap), and the mapping of libcurl's
// result codes onto FetchError.

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/net/http_get.h"

namespace orvane {

inline constexpr long kMaxRequestMs = 15000;          // no request blocks its caller for longer
inline constexpr std::size_t kApiBodyCap = 8u << 20;  // API answers and web pages
inline constexpr std::size_t kPictureBodyCap = 16u << 20;  // pictures
inline constexpr char kUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) Orvane/1.3";

struct TransferLimits {
  std::size_t maxBytes = kApiBodyCap;
  long totalTimeoutMs = kMaxRequestMs;
  long connectTimeoutMs = 5000;  // name resolution and TLS handshake included
  // A transfer slower than this many bytes a second for lowSpeedSeconds is
  // given up: a server that answers nothing, or drips.
  long lowSpeedBytesPerSecond = 100;
  long lowSpeedSeconds = 5;
  bool followRedirects = true;
  long maxRedirects = 10;
  // Certificate authorities trusted in place of the system's store (a PEM
  // file); empty: the system's. Tests trust a certificate of their own so.
  std::string caFile = {};
};

// curl_global_init, once per process, from whichever thread comes first.
void EnsureCurlGlobalInit();

// True when `url` starts with "http://" or "https://" (any letter case).
bool IsHttpUrl(std::string_view url);

// FetchError::BadUrl for something that is no URL, BadScheme for another
// scheme, None for http and https.
FetchError CheckUrl(std::string_view url);

// Applies the limits above (and a direct connection, no proxy from the
// environment: the program reads no environment variable) to a handle fresh
// from curl_easy_init or curl_easy_reset.
void ApplyTransferLimits(CURL* easy, const TransferLimits& limits);

// The error's name ("Timeout", "TooLarge", ...), for messages and reports.
const char* ToString(FetchError error);

// `tooLarge`: the write callback refused the body because of the cap.
FetchError ClassifyCurlResult(CURLcode code, bool tooLarge);

}  // namespace orvane
