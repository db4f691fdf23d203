// CurlRequestComponent's transfer: the request handed to libcurl, driven to
// its end, and the answer gathered from its callbacks.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/formats/text.h"
#include "platform/net/curl_request_component_parts.h"
#include "platform/net/transfer_wait.h"

namespace orvane {
namespace {

using request_parts::Trim;

constexpr std::size_t kMaxHeaderBytes = 256u << 10;

// HTTP/2 has no reason phrase; the component still answers one.
std::string StandardReason(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return {};
  }
}

std::string BodyBytes(const ComponentValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* b = std::get_if<Bytes>(&value)) return std::string(b->begin(), b->end());
  if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
  if (const auto* f = std::get_if<bool>(&value)) return *f ? "true" : "false";
  return {};
}

// A server that writes its header and its body apart, with Nagle's algorithm
// on, holds the body back until the header is acknowledged, and on a
// kept-alive connection the kernel delays that acknowledgement by up to 40 ms.
// Asking for it at once at the end of the header keeps reused connections as
// fast as they should be. libcurl 7.88 does not name the socket of a running
// transfer, so every socket this component holds open is asked.
void AckNow(const std::vector<curl_socket_t>& sockets) {
  const int on = 1;
  for (curl_socket_t socket : sockets)
    setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

}  // namespace

curl_socket_t CurlRequestComponent::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket != CURL_SOCKET_BAD) static_cast<Impl*>(self)->sockets.push_back(socket);
  return socket;
}

int CurlRequestComponent::OnCloseSocket(void* self, curl_socket_t socket) {
  auto& sockets = static_cast<Impl*>(self)->sockets;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
  return ::close(socket);
}

void CurlRequestComponent::ForgetResponse() {
  Impl& m = *impl_;
  m.answered = false;
  m.status = 0;
  m.statusText.clear();
  m.headersText.clear();
  m.body.clear();
  m.body.shrink_to_fit();
  m.contentType.clear();
  m.effectiveUrl.clear();
  m.text.reset();
  m.tooLarge = false;
  m.answerStarted = false;
  m.bodyStarted = false;
  m.errorBuffer[0] = '\0';
}

// Ends a transfer still running and forgets the last response and its error.
void CurlRequestComponent::StartAfresh() {
  Impl& m = *impl_;
  if (m.running) {
    Curl().multi_remove_handle(m.multi, m.easy);
    m.running = false;
    m.FreeHeaderList();
  }
  ForgetResponse();
  error_ = FetchError::None;
  detail_.clear();
}

void CurlRequestComponent::StartTransfer(const std::optional<ComponentValue>& body) {
  Impl& m = *impl_;
  CURL* e = m.easy;
  Curl().easy_reset(e);  // keeps the live connections
  ApplyTransferLimits(e, m.limits);
  Curl().easy_setopt(e, CURLOPT_URL, m.url.c_str());
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, m.errorBuffer);
  Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlRequestComponent::OnBody);
  Curl().easy_setopt(e, CURLOPT_WRITEDATA, this);
  Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlRequestComponent::OnHeader);
  Curl().easy_setopt(e, CURLOPT_HEADERDATA, this);
  Curl().easy_setopt(e, CURLOPT_USERAGENT, m.userAgent.c_str());
  Curl().easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &CurlRequestComponent::OnOpenSocket);
  Curl().easy_setopt(e, CURLOPT_OPENSOCKETDATA, impl_.get());
  Curl().easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &CurlRequestComponent::OnCloseSocket);
  Curl().easy_setopt(e, CURLOPT_CLOSESOCKETDATA, impl_.get());

  const bool hasBody = body.has_value() && !std::holds_alternative<std::monostate>(*body);
  if (m.method == "GET" && !hasBody) {
    Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (m.method == "HEAD") {
    Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (m.method != "POST") Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.method.c_str());
    if (hasBody || m.method == "POST") {
      const std::string bytes = hasBody ? BodyBytes(*body) : std::string();
      Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
      Curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, bytes.c_str());
    }
  }

  m.FreeHeaderList();
  for (const auto& [name, value] : m.headers) {
    // "Name:" would take libcurl's own header away; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    m.headerList = Curl().slist_append(m.headerList, line.c_str());
  }
  if (m.headerList) Curl().easy_setopt(e, CURLOPT_HTTPHEADER, m.headerList);

  if (m.proxySetting == kProxyDirect) Curl().easy_setopt(e, CURLOPT_PROXY, "");
  if (m.proxySetting == kProxyNamed && !m.proxyServer.empty()) {
    Curl().easy_setopt(e, CURLOPT_PROXY, m.proxyServer.c_str());
    std::string bypass = ReplaceAll(m.proxyBypass, ";", ",");
    if (!bypass.empty()) Curl().easy_setopt(e, CURLOPT_NOPROXY, bypass.c_str());
    if (!m.proxyUser.empty()) {
      Curl().easy_setopt(e, CURLOPT_PROXYUSERNAME, m.proxyUser.c_str());
      Curl().easy_setopt(e, CURLOPT_PROXYPASSWORD, m.proxyPassword.c_str());
    }
  }
  if (!m.user.empty()) {
    Curl().easy_setopt(e, CURLOPT_USERNAME, m.user.c_str());
    Curl().easy_setopt(e, CURLOPT_PASSWORD, m.password.c_str());
    Curl().easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  if (!m.clientCertificate.empty())
    Curl().easy_setopt(e, CURLOPT_SSLCERT, m.clientCertificate.c_str());

  if (Curl().multi_add_handle(m.multi, e) != CURLM_OK) return Fail(FetchError::Transfer);
  m.running = true;
}

bool CurlRequestComponent::Drive(long waitMs) {
  using Clock = std::chrono::steady_clock;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  Impl& m = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0L, waitMs));
  // A synchronous wait keeps the window alive; a zero wait only starts the transfer.
  std::optional<TransferWaitScope> wait;
  if (waitMs != 0) wait.emplace();
  while (m.running) {
    int stillRunning = 0;
    ++m.callbackDepth;
    Curl().multi_perform(m.multi, &stillRunning);
    --m.callbackDepth;
    int queued = 0;
    while (CURLMsg* msg = Curl().multi_info_read(m.multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == m.easy) {
        Finish(msg->data.result);
        return true;  // Finish has told the sink; whatever it started runs on its own
      }
    }
    long sliceMs = kPumpSliceMs;
    if (waitMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      sliceMs = std::min<long>(sliceMs, static_cast<long>(left));
    }
    Curl().multi_poll(m.multi, nullptr, 0, static_cast<int>(sliceMs), nullptr);
    if (wait) wait->Pump();
  }
  return true;
}

void CurlRequestComponent::Finish(CURLcode code) {
  Impl& m = *impl_;
  long status = 0;
  Curl().easy_getinfo(m.easy, CURLINFO_RESPONSE_CODE, &status);
  char* contentType = nullptr;
  Curl().easy_getinfo(m.easy, CURLINFO_CONTENT_TYPE, &contentType);
  char* effective = nullptr;
  Curl().easy_getinfo(m.easy, CURLINFO_EFFECTIVE_URL, &effective);
  Curl().multi_remove_handle(m.multi, m.easy);
  m.running = false;
  m.FreeHeaderList();

  m.status = static_cast<std::int32_t>(status);
  if (m.statusText.empty()) m.statusText = StandardReason(status);
  m.contentType = contentType ? contentType : "";
  m.effectiveUrl = effective ? effective : "";

  FetchError error = ClassifyCurlResult(code, m.tooLarge);
  if (error == FetchError::None && status >= 400) error = FetchError::HttpStatus;
  if (error != FetchError::None) {
    detail_ = m.errorBuffer[0] ? m.errorBuffer : Curl().easy_strerror(code);
    if (error == FetchError::TooLarge) detail_ = "body beyond the size cap";
    if (error == FetchError::HttpStatus) detail_ = "HTTP status " + std::to_string(status);
    return Fail(error);
  }
  m.answered = true;
  ChangeReadyState(4);
}

void CurlRequestComponent::Fail(FetchError error) {
  Impl& m = *impl_;
  error_ = error;
  m.answered = false;
  if (error != FetchError::HttpStatus) {
    m.status = 0;
    m.statusText.clear();
    m.headersText.clear();
  }
  m.body.clear();
  m.body.shrink_to_fit();
  m.text.reset();
  ChangeReadyState(4);
}

void CurlRequestComponent::ChangeReadyState(std::int32_t state) {
  impl_->readyState = state;
  // A copy: the handler may replace the sink while it runs.
  const std::shared_ptr<com::DispatchInterface> sink = impl_->sink;
  if (!sink || !sink->functions || !sink->functions->Invoke) return;
  sink->functions->Invoke(sink.get(), 0, com::kIidNull, 0, com::kDispatchMethod, nullptr, nullptr,
                          nullptr, nullptr);
}

std::size_t CurlRequestComponent::OnBody(char* data, std::size_t size, std::size_t count,
                                         void* self) {
  auto* c = static_cast<CurlRequestComponent*>(self);
  Impl& m = *c->impl_;
  const std::size_t n = size * count;
  // Refuse at the cap instead of holding a body nobody can use.
  if (m.body.size() + n > m.limits.maxBytes) {
    m.tooLarge = true;
    return 0;
  }
  m.body.append(data, n);
  if (!m.bodyStarted) {
    m.bodyStarted = true;
    c->ChangeReadyState(3);
  }
  return n;
}

std::size_t CurlRequestComponent::OnHeader(char* data, std::size_t size, std::size_t count,
                                           void* self) {
  auto* c = static_cast<CurlRequestComponent*>(self);
  Impl& m = *c->impl_;
  const std::size_t n = size * count;
  const std::string_view line = Trim(std::string_view(data, n));
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line: an interim answer or a redirect came before.
    m.headersText.clear();
    m.statusText.clear();
    const std::size_t codeAt = line.find(' ');
    if (codeAt != std::string_view::npos) {
      const std::size_t reasonAt = line.find(' ', codeAt + 1);
      if (reasonAt != std::string_view::npos)
        m.statusText = std::string(Trim(line.substr(reasonAt)));
    }
    if (!m.answerStarted) {
      m.answerStarted = true;
      c->ChangeReadyState(2);
    }
    return n;
  }
  if (line.empty()) {
    AckNow(m.sockets);
    return n;
  }
  if (m.headersText.size() + line.size() > kMaxHeaderBytes) return 0;
  m.headersText.append(line);
  m.headersText.append("\r\n");
  return n;
}

}  // namespace orvane
