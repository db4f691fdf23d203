#pragma once
// The HTTP GET of bytes that the window toolkit offered: cover pictures and
// album pages. Real implementation: CurlHttpGetter (libcurl).
//
// The caller's coroutine waits for the bytes; the thread does not (the
// transfer runs on the event loop). Every failure yields empty bytes to the
// program; the detailed result says which failure it was, for tests and
// diagnostics.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/async/task.h"

namespace orvane {

enum class FetchError {
  None,
  BadUrl,      // not a URL at all
  BadScheme,   // not http or https (redirect targets included)
  Resolve,     // host name not resolved
  Connect,     // refused or unreachable
  Timeout,     // connect, total or low-speed time-out
  TooLarge,    // body beyond the cap
  HttpStatus,  // 4xx or 5xx
  Tls,         // certificate or handshake failure
  Transfer,    // connection reset, truncated body, other transfer errors
  Aborted,     // cancelled by the caller before it ended
};

struct FetchResult {
  std::string body;
  FetchError error = FetchError::None;
  long status = 0;
  bool ok() const { return error == FetchError::None; }
};

class HttpGetter {
 public:
  virtual ~HttpGetter() = default;
  // Body bytes, or empty bytes on any failure.
  virtual Task<std::string> Get(std::string url) = 0;
  // The same for a web page, whose body is held to the 8 MiB of API answers.
  virtual Task<std::string> GetPage(std::string url) { return Get(std::move(url)); }
};

}  // namespace orvane
