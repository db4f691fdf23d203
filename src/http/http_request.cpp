/*
 * Forwards each HttpRequest operation to a shared request component and returns an empty value
 * when no component is held. The component is either created by class name, where only the default
 * name is accepted, or handed in by the caller. Copies share the component, the cookie store and
 * the ready-state sink. The sink is counted by hand through its function table: each HttpRequest
 * that holds it adds one reference and releases that reference when destroyed. AwaitSend keeps its
 * own hold on the component while it is suspended.
 */
#include "http/http_request.h"

#include <utility>

#include "http/extract_between.h"
#include "platform/formats/text.h"
#include "platform/net/curl_request_component.h"

namespace orvane {
namespace {}  // namespace

HttpRequest::HttpRequest() {
  // The default class name is the one CreateComponent accepts, so this constructor creates the
  // curl component.
  CreateComponent();
}

HttpRequest::HttpRequest(std::shared_ptr<RequestComponent> component)
    : request_(std::move(component)) {}

HttpRequest::HttpRequest(const HttpRequest& other)
    : readyStateSink_(other.readyStateSink_), cookies_(other.cookies_), request_(other.request_) {
  // The copy takes its own reference on the shared sink, which its destructor releases.
  if (readyStateSink_) readyStateSink_->functions->AddRef(readyStateSink_.get());
}

HttpRequest::~HttpRequest() {
  // This drops the object's share of the component first, then the one sink reference it holds.
  request_.reset();
  if (readyStateSink_) readyStateSink_->functions->Release(readyStateSink_.get());
}

std::unique_ptr<HttpRequest> HttpRequest::Copy() const {
  return std::make_unique<HttpRequest>(*this);
}

bool HttpRequest::CreateComponent(std::string_view className) {
  // Class names are looked up as COM looked them up: without regard to case.
  if (!EqualsNoCase(className, kDefaultComponentClass)) return false;
  // A new component replaces the one held here; copies keep the component they already had.
  request_ = std::make_shared<CurlRequestComponent>();
  return true;
}

void HttpRequest::ReleaseComponent() {
  // Only this object lets go of the component; copies that share it keep it alive.
  request_.reset();
}

std::string HttpRequest::GetUrl() {
  // Reads the URL option back without writing it; a value that is not text, or a missing
  // component, yields empty text.
  const ComponentValue url = Option(kOptionUrl);
  const auto* text = std::get_if<std::string>(&url);
  return text ? *text : std::string();
}

std::shared_ptr<RequestComponent> HttpRequest::GetComponent() {
  return request_;
}

std::int32_t HttpRequest::Status() {
  return request_ ? request_->Status() : 0;
}

std::string HttpRequest::StatusText() {
  return request_ ? request_->StatusText() : std::string();
}

std::string HttpRequest::ResponseText() {
  return request_ ? request_->ResponseText() : std::string();
}

Bytes HttpRequest::ResponseBody() {
  return request_ ? request_->ResponseBody() : Bytes();
}

ComponentValue HttpRequest::ResponseStream() {
  return request_ ? request_->ResponseStream() : ComponentValue();
}

ComponentValue HttpRequest::Option(std::int32_t number, std::optional<std::int32_t> intValue,
                                   std::optional<std::string> text, std::optional<Bytes> bytes,
                                   std::optional<ComponentValue> value) {
  // Without a component nothing is written and an empty ComponentValue is returned.
  if (!request_) return {};
  // Only the first value given is written: Option(n, 5, "x") sets 5 and ignores the text.
  if (intValue) {
    request_->SetOption(number, *intValue);
  } else if (text) {
    request_->SetOption(number, *text);
  } else if (bytes) {
    request_->SetOption(number, *bytes);
  } else if (value) {
    request_->SetOption(number, *value);
  }
  return request_->GetOption(number);
}

void HttpRequest::SetProxy(std::optional<std::int32_t> setting, std::string_view server,
                           std::string_view bypassList) {
  if (request_) request_->SetProxy(setting.value_or(kProxyNamed), server, bypassList);
}

void HttpRequest::SetCredentials(std::string_view user, std::string_view password,
                                 std::int32_t flags) {
  if (request_) request_->SetCredentials(user, password, flags);
}

void HttpRequest::Open(std::string_view method, std::string_view url, bool async) {
  // An empty method is sent as GET, so Open("", url) makes a GET request.
  if (request_) request_->Open(method.empty() ? std::string_view("GET") : method, url, async);
}

void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (request_) request_->SetRequestHeader(name, value);
}

void HttpRequest::SetDefaultHeaders(std::string_view referer) {
  SetRequestHeader("Accept", "*/*");
  SetRequestHeader("Accept-Language", "zh_cn");
  SetRequestHeader("Referer", referer);
  SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
}

void HttpRequest::SetRange(std::string_view value) {
  SetRequestHeader("Range", value);
}

void HttpRequest::SetCookieHeader(std::string_view value) {
  SetRequestHeader("Cookie", value);
}

std::string HttpRequest::GetResponseHeader(std::string_view name) {
  return request_ ? request_->GetResponseHeader(name) : std::string();
}

std::string HttpRequest::GetAllResponseHeaders() {
  return request_ ? request_->GetAllResponseHeaders() : std::string();
}

void HttpRequest::Send() {
  if (request_) request_->Send(std::nullopt);
}

void HttpRequest::Send(const ComponentValue& body) {
  if (request_) request_->Send(body);
}

Task<void> HttpRequest::AwaitSend() {
  // Held here: the component outlives a release during the exchange.
  const std::shared_ptr<RequestComponent> component = request_;
  // Without a component the coroutine ends at once and sends nothing.
  if (!component) co_return;
  co_await component->AwaitSend(std::nullopt);
}

bool HttpRequest::WaitForResponse(std::int32_t timeoutSeconds) {
  return request_ ? request_->WaitForResponse(timeoutSeconds) : false;
}

void HttpRequest::Abort() {
  if (request_) request_->Abort();
}

void HttpRequest::SetTimeouts(std::int32_t resolveMs, std::int32_t connectMs, std::int32_t sendMs,
                              std::int32_t receiveMs) {
  if (request_) request_->SetTimeouts(resolveMs, connectMs, sendMs, receiveMs);
}

void HttpRequest::SetClientCertificate(std::string_view certificate) {
  if (request_) request_->SetClientCertificate(certificate);
}

void HttpRequest::SetAutoLogonPolicy(std::int32_t policy) {
  if (request_) request_->SetAutoLogonPolicy(policy);
}

std::int32_t HttpRequest::ReadyState() {
  return request_ ? request_->ReadyState() : 0;
}

void HttpRequest::SetReadyStateHandler(ReadyStateHandler handler) {
  SetProcessReadyStateHandler(handler);
  std::shared_ptr<com::DispatchInterface> sink = SinkInterface(MakeReadyStateSink());
  sink->functions->AddRef(sink.get());  // the reference this object holds
  // The new sink takes the old one's place; the old sink loses this object's reference, while
  // copies keep their own references.
  std::shared_ptr<com::DispatchInterface> old = std::exchange(readyStateSink_, sink);
  if (old) old->functions->Release(old.get());
  // Without a component the sink is still kept here, but no component is given it.
  if (request_) request_->SetOnReadyStateChange(readyStateSink_);
}

std::string HttpRequest::ExtractBetween(std::string_view text, std::string_view startMarker,
                                        std::optional<std::string_view> endMarker,
                                        std::int32_t startPosition, bool ignoreCase,
                                        std::int32_t* endPosition, std::int32_t extraBefore,
                                        std::int32_t extraAfter) {
  // This only forwards to the free function of the same name, so both return the same cut.
  return orvane::ExtractBetween(text, startMarker, endMarker, startPosition, ignoreCase,
                                endPosition, extraBefore, extraAfter);
}

}  // namespace orvane
