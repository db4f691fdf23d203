#include "platform/net/curl_http_getter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/async/pending.h"
#include "platform/formats/text.h"
#include "platform/net/transfer_loop.h"

namespace orvane {
namespace {

// One GET: the body as it comes, and the result once it has ended.
class GetTransfer : public TransferClient {
 public:
  explicit GetTransfer(std::size_t cap) : cap_(cap) {}

  std::size_t OnBody(const char* data, std::size_t n) override {
    if (body_.size() + n > cap_) {
      tooLarge_ = true;
      return 0;  // refuse at the cap, hold nothing more
    }
    body_.append(data, n);
    return n;
  }

  void OnEnded(CURL* easy, CURLcode code) override {
    Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    Curl().easy_cleanup(easy);
    result.error = ClassifyCurlResult(code, tooLarge_);
    if (result.error == FetchError::None && result.status >= 400)
      result.error = FetchError::HttpStatus;
    if (result.ok()) result.body = std::move(body_);
    body_.clear();
    body_.shrink_to_fit();
    if (ended) ended->Resolve(std::move(result));
  }

  FetchResult result;
  std::optional<Pending<FetchResult>> ended;  // on the loop: who waits

 private:
  std::size_t cap_;
  std::string body_;
  bool tooLarge_ = false;
};

FetchResult Failed(FetchError error) {
  FetchResult result;
  result.error = error;
  return result;
}

// A handle set up for `url`, or the reason there is none.
CURL* NewHandle(const std::string& url, const TransferLimits& limits, FetchError& error) {
  error = CheckUrl(url);
  if (error != FetchError::None) return nullptr;
  // Read once, as the transfer starts: the job's deadline cuts it.
  if (EffectiveTotalMs(limits) <= 0) {
    error = FetchError::Timeout;
    return nullptr;
  }
  CURL* easy = Curl().loaded ? Curl().easy_init() : nullptr;
  if (easy == nullptr) {
    error = FetchError::Transfer;
    return nullptr;
  }
  ApplyTransferLimits(easy, limits);
  Curl().easy_setopt(easy, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  Curl().easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  return easy;
}

}  // namespace

CurlHttpGetter::CurlHttpGetter() : CurlHttpGetter(TransferLimits{.maxBytes = kPictureBodyCap}) {}

CurlHttpGetter::CurlHttpGetter(const TransferLimits& limits) : limits_(limits) {}

Task<std::string> CurlHttpGetter::Get(std::string url) {
  FetchResult result = co_await AwaitFetch(std::move(url), limits_.maxBytes);
  co_return result.ok() ? std::move(result.body) : std::string();
}

Task<std::string> CurlHttpGetter::GetPage(std::string url) {
  FetchResult result = co_await AwaitFetch(std::move(url), std::min(limits_.maxBytes, kApiBodyCap));
  co_return result.ok() ? std::move(result.body) : std::string();
}

Task<FetchResult> CurlHttpGetter::AwaitFetch(std::string rawUrl, std::size_t maxBytes) {
  TransferLimits limits = limits_;  // the getter may go while the transfer runs
  limits.maxBytes = maxBytes;
  if (!OnTransferLoopThread()) co_return Fetch(rawUrl, maxBytes);

  const std::string url = UndoJsonSlashes(rawUrl);
  FetchError error = FetchError::None;
  CURL* easy = NewHandle(url, limits, error);
  if (easy == nullptr) co_return Failed(error);
  // Owned by the loop while it runs, so a coroutine that goes leaves nothing
  // for libcurl to write into.
  auto transfer = std::make_shared<GetTransfer>(maxBytes);
  Pending<FetchResult> ended;
  transfer->ended = ended;
  const TransferId id = StartTransfer(easy, *transfer, transfer);
  if (id == 0) {
    Curl().easy_cleanup(easy);
    co_return Failed(FetchError::Transfer);
  }
  ended.OnAbandon([id] { CancelTransfer(id); });
  co_return co_await ended;
}

FetchResult CurlHttpGetter::Fetch(std::string_view url) {
  return Fetch(url, limits_.maxBytes);
}

FetchResult CurlHttpGetter::Fetch(std::string_view rawUrl, std::size_t maxBytes) {
  TransferLimits limits = limits_;
  limits.maxBytes = maxBytes;
  FetchError error = FetchError::None;
  CURL* easy = NewHandle(UndoJsonSlashes(rawUrl), limits, error);
  if (easy == nullptr) return Failed(error);
  GetTransfer transfer(maxBytes);
  RouteCallbacks(easy, transfer);
  const CURLcode code = Curl().easy_perform(easy);
  transfer.OnEnded(easy, code);
  return std::move(transfer.result);
}

}  // namespace orvane
