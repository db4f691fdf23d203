/*
 * Implements the request component's operations. Open records the method and URL, and
 * SetRequestHeader and the setters fill the Impl record. Send and AwaitSend check the request with
 * Prepare, hand it to the easy handle with SetUp, and run it either on the component's own multi
 * handle or on the shared transfer loop. Each call that changes state first checks Idle, so
 * nothing alters the request while a libcurl callback is on the stack. The response readers return
 * empty unless Succeeded holds.
 */
#include "platform/net/curl_request_component.h"

#include <algorithm>
#include <utility>

#include "platform/formats/text.h"
#include "platform/net/curl_request_component_parts.h"
#include "platform/net/response_charset.h"

namespace orvane {
namespace {

using request_parts::IsSafeValue;
using request_parts::Trim;

// Accepts only HTTP token characters (letters, digits and the listed symbols) and refuses the
// empty string, so method and header names cannot carry spaces, colons or line breaks: "X-Id"
// passes, "X Id" fails on the space.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CurlRequestComponent::CurlRequestComponent() : CurlRequestComponent(TransferLimits{}) {}

CurlRequestComponent::CurlRequestComponent(const TransferLimits& limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
}

// Resetting `life` first means an abandon callback that runs from here on leaves the dying
// component alone. The transfer stops before the handles it uses are cleaned up, and the sink's
// reference taken in SetOnReadyStateChange is given back last.
CurlRequestComponent::~CurlRequestComponent() {
  impl_->life.reset();
  StopTransfer();
  if (impl_->easy) Curl().easy_cleanup(impl_->easy);
  if (impl_->multi) Curl().multi_cleanup(impl_->multi);
  if (impl_->sink) impl_->sink->functions->Release(impl_->sink.get());
}

bool CurlRequestComponent::Idle() const {
  return impl_->callbackDepth == 0;
}

bool CurlRequestComponent::Succeeded() const {
  // Ready state 4 alone does not count as success: Fail also ends at 4 but leaves `answered`
  // false.
  return impl_->answered && error_ == FetchError::None && !impl_->running;
}

// StartAfresh discards the previous transfer and response, and the header list is cleared.
// Options, proxy, credentials and time-outs carry over to the next request. An empty method
// becomes GET.
void CurlRequestComponent::Open(std::string_view method, std::string_view url, bool async) {
  if (!Idle()) return;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  Impl& m = *impl_;
  StartAfresh();
  m.method = method.empty() ? "GET" : std::string(method);
  m.url = UndoJsonSlashes(url);
  m.async = async;
  m.headers.clear();
  m.opened = true;
  // State 1 is reported only once the record is complete, so a handler that reads the component
  // sees the new request.
  ChangeReadyState(1);
}

// A repeated name, compared without case, overwrites the earlier value in place instead of adding
// a second header. A name that is not a token, or a value holding CR, LF or NUL, is dropped
// silently.
void CurlRequestComponent::SetRequestHeader(std::string_view name, std::string_view value) {
  Impl& m = *impl_;
  if (!Idle() || !m.opened || m.running) return;
  if (!IsToken(name) || !IsSafeValue(value)) return;
  for (auto& [n, v] : m.headers) {
    if (EqualsNoCase(n, name)) {
      v = std::string(value);
      return;
    }
  }
  m.headers.emplace_back(std::string(name), std::string(value));
}

// The checks run in a fixed order, and each one fails the request through Fail (error set, ready
// state 4): no handle, a URL CheckUrl refuses, a method that is not a token (reported as BadUrl),
// then a deadline already spent.
bool CurlRequestComponent::Prepare() {
  Impl& m = *impl_;
  StartAfresh();
  // The handle is made with the first request: libcurl is opened then.
  if (m.easy == nullptr && Curl().loaded) m.easy = Curl().easy_init();
  if (m.easy == nullptr) {
    Fail(FetchError::Transfer);
    return false;
  }
  if (const FetchError e = CheckUrl(m.url); e != FetchError::None) {
    detail_ = "only http and https URLs are fetched";
    Fail(e);
    return false;
  }
  if (!IsToken(m.method)) {
    detail_ = "not a request method";
    Fail(FetchError::BadUrl);
    return false;
  }
  // Read once, as the transfer starts: the job's deadline, or the action's.
  if (EffectiveTotalMs(m.limits) <= 0) {
    detail_ = "the user's action has run out of time";
    Fail(FetchError::Timeout);
    return false;
  }
  return true;
}

// The multi handle is made on first use and reused after that. RouteCallbacks comes after SetUp
// because easy_reset inside SetUp clears every option, callbacks included. With async, Drive gets
// a zero wait, so it performs what is ready and returns. Otherwise -1 drives the transfer to its
// end.
void CurlRequestComponent::Send(const std::optional<ComponentValue>& body) {
  Impl& m = *impl_;
  if (!Idle() || !m.opened) return;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  if (!Prepare()) return;
  if (m.multi == nullptr) m.multi = Curl().multi_init();
  if (m.multi == nullptr) return Fail(FetchError::Transfer);
  SetUp(body);
  RouteCallbacks(m.easy, *this);
  if (Curl().multi_add_handle(m.multi, m.easy) != CURLM_OK) return Fail(FetchError::Transfer);
  m.running = true;
  Drive(m.async ? 0 : -1);
}

// The easy handle passes to the loop (m.easy becomes null), so nothing here touches it while the
// loop owns it. OnEnded gives it back.
Task<void> CurlRequestComponent::AwaitSend(std::optional<ComponentValue> body) {
  // Worker threads and tools without an event loop wait as Send waits.
  if (!OnTransferLoopThread()) {
    Send(body);
    co_return;
  }
  Impl& m = *impl_;
  if (!Idle() || !m.opened) co_return;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  if (!Prepare()) co_return;
  SetUp(body);
  // The loop holds what libcurl reads, and the component when it is shared,
  // until the transfer is over: nothing it calls back into goes before that.
  struct Hold {
    std::shared_ptr<CurlRequestComponent> component;
    std::shared_ptr<Parts> parts;
  };
  // keepAlive is null when no shared_ptr owns the component; then only the Parts are held.
  auto hold = std::make_shared<Hold>(Hold{keepAlive, m.parts});
  CURL* easy = std::exchange(m.easy, nullptr);
  m.onLoop = StartTransfer(easy, *this, std::move(hold));
  // When the loop refuses the transfer, the handle is taken back and the request fails as a
  // transfer error.
  if (m.onLoop == 0) {
    m.easy = easy;
    Fail(FetchError::Transfer);
    co_return;
  }
  m.running = true;
  Pending<void> ended;
  m.ended = ended;
  // The callback holds a weak `life`, not the component, so a component destroyed before the
  // waiter goes is not touched.
  ended.OnAbandon([this, life = std::weak_ptr<int>(m.life)] {
    if (!life.expired()) Abandoned();
  });
  co_await ended;
}

// Leaves the component as Abort does, but runs when the waiting coroutine is destroyed. `ended` is
// dropped first, so StopTransfer does not resolve a Pending whose waiter is gone. An onLoop of 0
// means the transfer already ended.
void CurlRequestComponent::Abandoned() {
  Impl& m = *impl_;
  m.ended.reset();
  if (m.onLoop == 0) return;
  StopTransfer();
  ForgetResponse();
  m.opened = false;
  m.readyState = 0;
  error_ = FetchError::Aborted;
  detail_ = "the request's waiter went";
}

// Returns false inside a callback, while a loop transfer runs, or when the wait runs out. A
// negative timeoutSeconds waits without limit, and 5 becomes 5000 ms. When nothing is running, it
// only reports whether the request already succeeded.
bool CurlRequestComponent::WaitForResponse(std::int32_t timeoutSeconds) {
  if (!Idle()) return false;
  // The loop's transfer ends on its own; AwaitSend's waiter hears of it.
  if (impl_->onLoop != 0) return false;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  if (impl_->running && !Drive(timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000L)) return false;
  return Succeeded();
}

// Only a running transfer is aborted. No ready state is reported, and `opened` is cleared, so Open
// must come before the next Send.
void CurlRequestComponent::Abort() {
  Impl& m = *impl_;
  if (!Idle() || !m.running) return;
  StopTransfer();
  ForgetResponse();
  m.opened = false;
  m.readyState = 0;
  error_ = FetchError::Aborted;
  detail_ = "aborted";
}

std::int32_t CurlRequestComponent::Status() {
  return impl_->status;
}

std::string CurlRequestComponent::StatusText() {
  return impl_->statusText;
}

std::string CurlRequestComponent::ResponseText() {
  if (!Succeeded()) return {};
  // Decoded once per response from the body and Content-Type, then cached until ForgetResponse or
  // Fail resets `text`.
  if (!impl_->text) impl_->text = DecodeBody(impl_->body, impl_->contentType);
  return *impl_->text;
}

Bytes CurlRequestComponent::ResponseBody() {
  if (!Succeeded()) return {};
  return Bytes(impl_->body.begin(), impl_->body.end());
}

ComponentValue CurlRequestComponent::ResponseStream() {
  if (!Succeeded()) return {};
  return ResponseBody();
}

// Scans the stored header text, whose lines OnHeader ended with CRLF. The first name that matches
// without case wins: with two Set-Cookie lines only the first value returns. Succeeded is not
// checked, so the headers of an HTTP-error answer stay readable.
std::string CurlRequestComponent::GetResponseHeader(std::string_view name) {
  std::string_view all = impl_->headersText;
  while (!all.empty()) {
    const std::size_t end = all.find("\r\n");
    const std::string_view line = all.substr(0, end);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, colon)), name))
      return std::string(Trim(line.substr(colon + 1)));
    // The last piece, with no CRLF, is checked before the loop ends.
    if (end == std::string_view::npos) break;
    all.remove_prefix(end + 2);
  }
  return {};
}

std::string CurlRequestComponent::GetAllResponseHeaders() {
  return impl_->headersText;
}

ComponentValue CurlRequestComponent::GetOption(std::int32_t number) {
  const Impl& m = *impl_;
  switch (number) {
    case kOptionUserAgent:
      return m.userAgent;
    case kOptionUrl:
      // The URL after redirects wins once a transfer has reported one.
      return !m.effectiveUrl.empty() ? m.effectiveUrl : m.url;
    case kOptionEnableRedirects:
      return m.limits.followRedirects;
    case kOptionMaxRedirects:
      return static_cast<std::int32_t>(m.limits.maxRedirects);
    default:
      return {};
  }
}

// Each option takes only the listed variant types; a wrong type returns false and changes nothing.
// Redirects accept a bool or an int, where non-zero means on. The redirect count is clamped to
// 0..50, so 80 becomes 50 and -3 becomes 0.
bool CurlRequestComponent::SetOption(std::int32_t number, const ComponentValue& value) {
  Impl& m = *impl_;
  if (!Idle() || m.running) return false;
  const auto* text = std::get_if<std::string>(&value);
  const auto* number32 = std::get_if<std::int32_t>(&value);
  const auto* flag = std::get_if<bool>(&value);
  switch (number) {
    case kOptionUserAgent:
      if (!text || !IsSafeValue(*text)) return false;
      m.userAgent = *text;
      return true;
    case kOptionUrl:
      if (!text) return false;
      m.url = UndoJsonSlashes(*text);
      // Cleared so GetOption reports the new URL rather than the last redirect target.
      m.effectiveUrl.clear();
      return true;
    case kOptionEnableRedirects:
      if (!flag && !number32) return false;
      m.limits.followRedirects = flag ? *flag : *number32 != 0;
      return true;
    case kOptionMaxRedirects:
      if (!number32) return false;
      m.limits.maxRedirects = std::clamp<long>(*number32, 0, 50);
      return true;
    default:
      return false;  // certificate-error flags among them: certificates are always checked
  }
}

// A server or bypass list holding CR, LF or NUL is stored empty rather than refused; an empty
// server means SetUp sets no named proxy.
void CurlRequestComponent::SetProxy(std::int32_t setting, std::string_view server,
                                    std::string_view bypassList) {
  if (!Idle()) return;
  impl_->proxySetting = setting;
  impl_->proxyServer = IsSafeValue(server) ? std::string(server) : std::string();
  impl_->proxyBypass = IsSafeValue(bypassList) ? std::string(bypassList) : std::string();
}

void CurlRequestComponent::SetCredentials(std::string_view user, std::string_view password,
                                          std::int32_t flags) {
  if (!Idle()) return;
  Impl& m = *impl_;
  // Only the exact proxy flag value selects the proxy pair; any other value sets the server
  // credentials.
  if (flags == kCredentialsForProxy) {
    m.proxyUser = std::string(user);
    m.proxyPassword = std::string(password);
  } else {
    m.user = std::string(user);
    m.password = std::string(password);
  }
}

void CurlRequestComponent::SetTimeouts(std::int32_t resolveMs, std::int32_t connectMs,
                                       std::int32_t sendMs, std::int32_t receiveMs) {
  if (!Idle()) return;
  (void)resolveMs;  // name resolution counts against the connect time-out
  (void)sendMs;     // sending counts against the total
  TransferLimits& l = impl_->limits;
  // 0 asks for no limit: the 15-second cap is the limit then.
  l.connectTimeoutMs = connectMs > 0 ? std::min<long>(connectMs, kMaxRequestMs) : kMaxRequestMs;
  // The receive time-out becomes whole seconds of the low-speed window, rounded up: 1500 ms gives
  // (1500+999)/1000 = 2 s, kept between 1 and kMaxRequestMs/1000.
  l.lowSpeedSeconds = receiveMs > 0
                          ? std::clamp<long>((receiveMs + 999) / 1000, 1, kMaxRequestMs / 1000)
                          : kMaxRequestMs / 1000;
}

void CurlRequestComponent::SetClientCertificate(std::string_view certificate) {
  if (!Idle()) return;
  impl_->clientCertificate = std::string(certificate);
}

void CurlRequestComponent::SetAutoLogonPolicy(std::int32_t policy) {
  // There is no integrated logon here; the policy is kept for symmetry only.
  impl_->autoLogonPolicy = policy;
}

std::int32_t CurlRequestComponent::ReadyState() {
  return impl_->readyState;
}

// A sink missing AddRef or Release is refused, and the old sink stays. The new sink is referenced
// before the old one is released, so passing the current sink again never drops its count to zero
// in between.
bool CurlRequestComponent::SetOnReadyStateChange(std::shared_ptr<com::DispatchInterface> sink) {
  Impl& m = *impl_;
  if (sink && (!sink->functions || !sink->functions->AddRef || !sink->functions->Release))
    return false;
  if (sink) sink->functions->AddRef(sink.get());
  std::shared_ptr<com::DispatchInterface> old = std::exchange(m.sink, std::move(sink));
  if (old) old->functions->Release(old.get());
  return true;
}

}  // namespace orvane
