#pragma once
// CurlHttpGetter: the toolkit's blocking GET of bytes (cover pictures, album
// pages) over one reused libcurl easy handle. Same bounds as every request of
// the program: http and https only (redirects included), certificates
// verified, "\/" undone, at most `totalTimeoutMs`, a body cap, and an HTTP
// error status counted as a failure. Calls are serialised. On the
// user-interface thread the window keeps painting meanwhile (transfer_wait.h).
// A fetch started on a thread whose own fetch is still running (from inside
// that fetch's wait) fails at once as a transfer error: the one handle is
// busy, and waiting for it there would wait for ever.

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/net/curl_transfer.h"
#include "platform/net/http_get.h"

namespace orvane {

class CurlHttpGetter : public HttpGetter {
 public:
  CurlHttpGetter();
  explicit CurlHttpGetter(const TransferLimits& limits);
  ~CurlHttpGetter() override;
  CurlHttpGetter(const CurlHttpGetter&) = delete;
  CurlHttpGetter& operator=(const CurlHttpGetter&) = delete;

  Task<std::string> Get(std::string url) override;
  Task<std::string> GetPage(std::string url) override;
  // The whole story of one GET: body, which failure, the HTTP status. The
  // calling thread waits (tests, benchmarks, worker threads).
  FetchResult Fetch(std::string_view url);
  FetchResult Fetch(std::string_view url, std::size_t maxBytes);

  const TransferLimits& limits() const { return limits_; }

 private:
  TransferLimits limits_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};  // the thread whose fetch holds mutex_
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
};

}  // namespace orvane
