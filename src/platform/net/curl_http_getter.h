#pragma once
// CurlHttpGetter: the toolkit's GET of bytes (cover pictures, album pages)
// over libcurl. Same bounds as every request of the program: http and https
// only (redirects included), certificates verified, "\/" undone, at most
// `totalTimeoutMs` (cut to the job's deadline), a body cap, and an HTTP error
// status counted as a failure.
//
// Get and GetPage run on the transfer loop (transfer_loop.h) when called on
// the user-interface thread: the caller's coroutine waits, the thread does
// not, and several may run at once, over the connections every other
// transfer of the loop keeps. A coroutine destroyed while it waits takes its
// transfer off at once. Elsewhere they block, as Fetch does.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/net/curl_transfer.h"
#include "platform/net/http_get.h"

namespace orvane {

class CurlHttpGetter : public HttpGetter {
 public:
  CurlHttpGetter();
  explicit CurlHttpGetter(const TransferLimits& limits);
  ~CurlHttpGetter() override = default;
  CurlHttpGetter(const CurlHttpGetter&) = delete;
  CurlHttpGetter& operator=(const CurlHttpGetter&) = delete;

  Task<std::string> Get(std::string url) override;
  Task<std::string> GetPage(std::string url) override;
  // The whole story of one GET (body, which failure, the HTTP status), for a
  // coroutine. The getter may go while it runs.
  Task<FetchResult> AwaitFetch(std::string url, std::size_t maxBytes);
  // The same, with the calling thread waiting (tests, tools, worker
  // threads). Any thread, several at once.
  FetchResult Fetch(std::string_view url);
  FetchResult Fetch(std::string_view url, std::size_t maxBytes);

  const TransferLimits& limits() const { return limits_; }

 private:
  TransferLimits limits_;
};

}  // namespace orvane
