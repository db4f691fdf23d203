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

CurlRequestComponent::~CurlRequestComponent() {
  if (impl_->running) Curl().multi_remove_handle(impl_->multi, impl_->easy);
  if (impl_->easy) Curl().easy_cleanup(impl_->easy);
  if (impl_->multi) Curl().multi_cleanup(impl_->multi);
  impl_->FreeHeaderList();
  if (impl_->sink) impl_->sink->functions->Release(impl_->sink.get());
}

bool CurlRequestComponent::Idle() const {
  return impl_->callbackDepth == 0;
}

bool CurlRequestComponent::Succeeded() const {
  return impl_->answered && error_ == FetchError::None && !impl_->running;
}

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
  ChangeReadyState(1);
}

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

void CurlRequestComponent::Send(const std::optional<ComponentValue>& body) {
  Impl& m = *impl_;
  if (!Idle() || !m.opened) return;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  StartAfresh();
  // The handles are made with the first request: libcurl is opened then.
  if (m.easy == nullptr && Curl().loaded) m.easy = Curl().easy_init();
  if (m.multi == nullptr && Curl().loaded) m.multi = Curl().multi_init();
  if (m.easy == nullptr || m.multi == nullptr) return Fail(FetchError::Transfer);
  if (const FetchError e = CheckUrl(m.url); e != FetchError::None) {
    detail_ = "only http and https URLs are fetched";
    return Fail(e);
  }
  if (!IsToken(m.method)) {
    detail_ = "not a request method";
    return Fail(FetchError::BadUrl);
  }
  if (EffectiveTotalMs(m.limits) <= 0) {
    detail_ = "the user's action has run out of time";
    return Fail(FetchError::Timeout);
  }
  StartTransfer(body);
  Drive(m.async ? 0 : -1);
}

bool CurlRequestComponent::WaitForResponse(std::int32_t timeoutSeconds) {
  if (!Idle()) return false;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  if (impl_->running && !Drive(timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000L)) return false;
  return Succeeded();
}

void CurlRequestComponent::Abort() {
  Impl& m = *impl_;
  if (!Idle() || !m.running) return;
  Curl().multi_remove_handle(m.multi, m.easy);
  m.running = false;
  m.FreeHeaderList();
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

std::string CurlRequestComponent::GetResponseHeader(std::string_view name) {
  std::string_view all = impl_->headersText;
  while (!all.empty()) {
    const std::size_t end = all.find("\r\n");
    const std::string_view line = all.substr(0, end);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, colon)), name))
      return std::string(Trim(line.substr(colon + 1)));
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
      return !m.effectiveUrl.empty() ? m.effectiveUrl : m.url;
    case kOptionEnableRedirects:
      return m.limits.followRedirects;
    case kOptionMaxRedirects:
      return static_cast<std::int32_t>(m.limits.maxRedirects);
    default:
      return {};
  }
}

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
