#include "platform/net/curl_http_getter.h"

#include <algorithm>

#include "platform/formats/text.h"

namespace orvane {
namespace {

struct Sink {
  std::string* body;
  std::size_t cap;
  bool tooLarge = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body->size() + n > sink->cap) {
    sink->tooLarge = true;
    return 0;  // refuse at the cap, hold nothing more
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

CurlHttpGetter::CurlHttpGetter() : CurlHttpGetter(TransferLimits{.maxBytes = kPictureBodyCap}) {}

CurlHttpGetter::CurlHttpGetter(const TransferLimits& limits) : limits_(limits) {}

CurlHttpGetter::~CurlHttpGetter() {
  if (easy_) Curl().easy_cleanup(easy_);
  if (multi_) Curl().multi_cleanup(multi_);
}

Task<std::string> CurlHttpGetter::Get(std::string url) {
  FetchResult result = Fetch(url);
  co_return result.ok() ? std::move(result.body) : std::string();
}

Task<std::string> CurlHttpGetter::GetPage(std::string url) {
  FetchResult result = Fetch(url, std::min(limits_.maxBytes, kApiBodyCap));
  co_return result.ok() ? std::move(result.body) : std::string();
}

FetchResult CurlHttpGetter::Fetch(std::string_view url) {
  return Fetch(url, limits_.maxBytes);
}

FetchResult CurlHttpGetter::Fetch(std::string_view rawUrl, std::size_t maxBytes) {
  FetchResult result;
  const std::string url = UndoJsonSlashes(rawUrl);
  if (const FetchError e = CheckUrl(url); e != FetchError::None) {
    result.error = e;
    return result;
  }
  // Asked again from inside this thread's own running fetch: the handle is
  // busy, and locking would wait on ourselves.
  if (owner_.load() == std::this_thread::get_id()) {
    result.error = FetchError::Transfer;
    return result;
  }
  std::lock_guard lock(mutex_);
  owner_.store(std::this_thread::get_id());
  struct ClearOwner {
    std::atomic<std::thread::id>& owner;
    ~ClearOwner() { owner.store(std::thread::id()); }
  } clearOwner{owner_};
  // The handles are made with the first fetch: libcurl is opened then.
  if (easy_ == nullptr && Curl().loaded) easy_ = Curl().easy_init();
  if (multi_ == nullptr && Curl().loaded) multi_ = Curl().multi_init();
  if (easy_ == nullptr || multi_ == nullptr) {
    result.error = FetchError::Transfer;
    return result;
  }
  TransferLimits limits = limits_;
  limits.maxBytes = maxBytes;
  if (EffectiveTotalMs(limits) <= 0) {  // the user's action has run out of time
    result.error = FetchError::Timeout;
    return result;
  }

  Sink sink{&result.body, maxBytes};
  Curl().easy_reset(easy_);  // keeps the live connections
  ApplyTransferLimits(easy_, limits);
  Curl().easy_setopt(easy_, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  Curl().easy_setopt(easy_, CURLOPT_USERAGENT, kUserAgent);
  Curl().easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &OnBody);
  Curl().easy_setopt(easy_, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = PerformWaiting(multi_, easy_);
  Curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &result.status);

  result.error = ClassifyCurlResult(code, sink.tooLarge);
  if (result.error == FetchError::None && result.status >= 400)
    result.error = FetchError::HttpStatus;
  if (!result.ok()) {
    result.body.clear();
    result.body.shrink_to_fit();
  }
  return result;
}

}  // namespace orvane
