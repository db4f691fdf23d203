#pragma once
// What every libcurl transfer of the program shares: the once-only global
// initialisation, the limits no request may escape (http and https only,
// redirects included; certificates verified; a total time-out, a connect
// time-out and a low-speed limit; a body cap), the caches kept across
// transfers (name look-ups and TLS sessions), and the mapping of libcurl's
// result codes onto FetchError.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/action_deadline.h"
#include "platform/net/curl_library.h"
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
  // False: no connection is made to a loopback, link-local or private address
  // (network_address.h), whatever name, literal or redirect led there; the
  // transfer fails as refused. Decided by the address about to be connected,
  // so names that resolve there are caught too. Through a proxy the address
  // is the proxy's: the check then stands aside and the proxy decides.
  bool allowLocalAddresses = true;
};

// True when `url` starts with "http://" or "https://" (any letter case).
bool IsHttpUrl(std::string_view url);

// FetchError::BadUrl for something that is no URL, BadScheme for another
// scheme, None for http and https.
FetchError CheckUrl(std::string_view url);

// The total time a transfer with these limits may take if it starts now: its
// own limit, cut to what is left of the current job's deadline (job.h) and of
// the current action (action_deadline.h). 0: the time has run out, the
// transfer should not start. Read once, as the transfer starts.
long EffectiveTotalMs(const TransferLimits& limits);

// Applies the limits above to a handle fresh from curl_easy_init or
// curl_easy_reset, and hands it the caches every transfer shares. The connect
// limit holds with the resolver included: an abandoned name lookup is left to
// finish on its own instead of being waited for. Proxies come from the
// standard variables (http_proxy, https_proxy, no_proxy), as for the audio
// stream.
void ApplyTransferLimits(CURL* easy, const TransferLimits& limits);

// Connections the program's transfers have opened since it started (every
// thread), for tests and benchmarks: a reused connection opens none.
std::uint64_t ConnectionsOpened();

// A server that writes its header and its body apart, with Nagle's algorithm
// on, holds the body back until the header is acknowledged, and on a
// kept-alive connection the kernel delays that acknowledgement by up to 40 ms.
// Asks every open connection of the program to acknowledge at once (libcurl
// 7.88 does not name the socket of a running transfer; they are few).
void AckOpenConnections();

// The error's name ("Timeout", "TooLarge", ...), for messages and reports.
const char* ToString(FetchError error);

// `tooLarge`: the write callback refused the body because of the cap.
FetchError ClassifyCurlResult(CURLcode code, bool tooLarge);

}  // namespace orvane
