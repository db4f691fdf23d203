// CurlRequestComponent's transfer: the request handed to libcurl, driven to
// its end on the component's own multi handle or ended on the loop, and the
// answer gathered from its callbacks.

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/formats/text.h"
#include "platform/net/curl_request_component_parts.h"

namespace orvane {
namespace {

using request_parts::Trim;

// The cap on the stored header text, 256 KiB. OnHeader fails the transfer when a line would go
// past it.
constexpr std::size_t kMaxHeaderBytes = 256u << 10;

// HTTP/2 has no reason phrase; the component still answers one.
std::string StandardReason(long status) {
  // Used only when the status line gave no reason phrase; any other code gives empty text.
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

// A string or byte array is sent as it is, an int as its decimal digits and a bool as true or
// false. Any other variant gives an empty body.
std::string BodyBytes(const ComponentValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* b = std::get_if<Bytes>(&value)) return std::string(b->begin(), b->end());
  if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
  if (const auto* f = std::get_if<bool>(&value)) return *f ? "true" : "false";
  return {};
}

}  // namespace

void CurlRequestComponent::ForgetResponse() {
  Impl& m = *impl_;
  m.answered = false;
  m.status = 0;
  m.statusText.clear();
  m.headersText.clear();
  m.body.clear();
  // Gives back the memory of a large body now rather than keeping it until the next request.
  m.body.shrink_to_fit();
  m.contentType.clear();
  m.effectiveUrl.clear();
  m.text.reset();
  m.tooLarge = false;
  // Cleared so the next transfer reports ready states 2 and 3 again.
  m.answerStarted = false;
  m.bodyStarted = false;
}

// A loop transfer is cancelled by its id. On the component's own multi handle, the easy handle is
// only removed and stays in m.easy for reuse.
void CurlRequestComponent::StopTransfer() {
  Impl& m = *impl_;
  if (!m.running) return;
  if (m.onLoop != 0) {
    CancelTransfer(std::exchange(m.onLoop, 0));  // the loop cleans its handle up
  } else {
    Curl().multi_remove_handle(m.multi, m.easy);
  }
  m.running = false;
  m.parts.reset();
  // Whoever waited resumes and finds the request over.
  if (std::optional<Pending<void>> ended = std::exchange(m.ended, std::nullopt)) ended->Resolve();
}

// Ends a transfer still running and forgets the last response and its error.
void CurlRequestComponent::StartAfresh() {
  StopTransfer();
  ForgetResponse();
  error_ = FetchError::None;
  detail_.clear();
}

void CurlRequestComponent::SetUp(const std::optional<ComponentValue>& body) {
  Impl& m = *impl_;
  CURL* e = m.easy;
  // Fresh Parts for each transfer, so the header list and error buffer libcurl reads live as long
  // as that transfer, on the loop through the Hold.
  m.parts = std::make_shared<Parts>();
  Curl().easy_reset(e);
  ApplyTransferLimits(e, m.limits);
  Curl().easy_setopt(e, CURLOPT_URL, m.url.c_str());
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, m.parts->errorBuffer);
  Curl().easy_setopt(e, CURLOPT_USERAGENT, m.userAgent.c_str());

  // A monostate body counts as none. A GET with a body falls through to the custom-request branch
  // and goes out as GET with that body. A HEAD never sends one. A POST without a body sends an
  // empty body of size 0.
  const bool hasBody = body.has_value() && !std::holds_alternative<std::monostate>(*body);
  if (m.method == "GET" && !hasBody) {
    Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (m.method == "HEAD") {
    Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (m.method != "POST") Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.method.c_str());
    if (hasBody || m.method == "POST") {
      const std::string bytes = hasBody ? BodyBytes(*body) : std::string();
      // The size is set before COPYPOSTFIELDS so libcurl copies exactly that many bytes, NULs
      // included. The copy lets the local string go at the end of the block.
      Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
      Curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, bytes.c_str());
    }
  }

  for (const auto& [name, value] : m.headers) {
    // "Name:" would take libcurl's own header away; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    m.parts->headerList = Curl().slist_append(m.parts->headerList, line.c_str());
  }
  if (m.parts->headerList) Curl().easy_setopt(e, CURLOPT_HTTPHEADER, m.parts->headerList);

  // An empty CURLOPT_PROXY turns off any proxy, environment ones included.
  if (m.proxySetting == kProxyDirect) Curl().easy_setopt(e, CURLOPT_PROXY, "");
  if (m.proxySetting == kProxyNamed && !m.proxyServer.empty()) {
    Curl().easy_setopt(e, CURLOPT_PROXY, m.proxyServer.c_str());
    // The bypass list's ';' separators become the ',' CURLOPT_NOPROXY takes: "a.test;b.test"
    // becomes "a.test,b.test".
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
    // Both schemes are allowed, and libcurl picks one from the server's challenge.
    Curl().easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  if (!m.clientCertificate.empty())
    Curl().easy_setopt(e, CURLOPT_SSLCERT, m.clientCertificate.c_str());
}

// The deadline clamps waitMs at 0, and the check comes after one perform and one message read, so
// even a zero wait moves the transfer once. With waitMs 2500, the polls wait at most 1000, 1000,
// then the 500 left, and the next check returns false.
bool CurlRequestComponent::Drive(long waitMs) {
  using Clock = std::chrono::steady_clock;
  const auto keepAlive = weak_from_this().lock();  // the sink may drop the last reference
  Impl& m = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0L, waitMs));
  while (m.running) {
    int stillRunning = 0;
    Curl().multi_perform(m.multi, &stillRunning);
    int queued = 0;
    while (CURLMsg* msg = Curl().multi_info_read(m.multi, &queued)) {
      // Only the message for this component's handle ends the wait. The handle comes off the multi
      // before Finish reads its info.
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == m.easy) {
        const CURLcode code = msg->data.result;
        Curl().multi_remove_handle(m.multi, m.easy);
        Finish(code);
        return true;  // Finish has told the sink; whatever it started runs on its own
      }
    }
    // libcurl wakes the poll for its own time-outs; a slice only bounds a
    // limited wait.
    long sliceMs = 1000;
    if (waitMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      sliceMs = std::min<long>(sliceMs, static_cast<long>(left));
    }
    Curl().multi_poll(m.multi, nullptr, 0, static_cast<int>(sliceMs), nullptr);
  }
  return true;
}

// The loop hands the easy handle back when its transfer ends. If the component holds a handle by
// then, that one is cleaned up so only one remains. `ended` is taken out before Finish, so a
// handler that starts a new AwaitSend at state 4 installs its own Pending without it being
// resolved here.
void CurlRequestComponent::OnEnded(CURL* easy, CURLcode code) {
  Impl& m = *impl_;
  m.onLoop = 0;
  if (m.easy) Curl().easy_cleanup(m.easy);
  m.easy = easy;  // ours again, for the next request
  std::optional<Pending<void>> ended = std::exchange(m.ended, std::nullopt);
  Finish(code);
  // The waiter resumes from the event loop, after the sink has heard.
  if (ended) ended->Resolve();
}

void CurlRequestComponent::Finish(CURLcode code) {
  Impl& m = *impl_;
  long status = 0;
  // The info is read before anything else. The error buffer is copied out before the Parts, which
  // own it, are released.
  Curl().easy_getinfo(m.easy, CURLINFO_RESPONSE_CODE, &status);
  char* contentType = nullptr;
  Curl().easy_getinfo(m.easy, CURLINFO_CONTENT_TYPE, &contentType);
  char* effective = nullptr;
  Curl().easy_getinfo(m.easy, CURLINFO_EFFECTIVE_URL, &effective);
  m.running = false;
  const std::string libcurlWords = m.parts && m.parts->errorBuffer[0] ? m.parts->errorBuffer : "";
  m.parts.reset();

  m.status = static_cast<std::int32_t>(status);
  // A reason phrase from the status line wins. HTTP/2 answers carry none, so a 404 gets "Not
  // Found" here.
  if (m.statusText.empty()) m.statusText = StandardReason(status);
  m.contentType = contentType ? contentType : "";
  m.effectiveUrl = effective ? effective : "";

  // A transfer that libcurl finished cleanly but with a status of 400 or more becomes HttpStatus.
  // The detail is libcurl's buffer text if there is any, else its generic message; too-large and
  // status failures get their own words, such as "HTTP status 404".
  FetchError error = ClassifyCurlResult(code, m.tooLarge);
  if (error == FetchError::None && status >= 400) error = FetchError::HttpStatus;
  if (error != FetchError::None) {
    detail_ = !libcurlWords.empty() ? libcurlWords : Curl().easy_strerror(code);
    if (error == FetchError::TooLarge) detail_ = "body beyond the size cap";
    if (error == FetchError::HttpStatus) detail_ = "HTTP status " + std::to_string(status);
    return Fail(error);
  }
  m.answered = true;
  ChangeReadyState(4);
}

// Status, reason and headers survive only an HttpStatus failure, so the server's answer stays
// readable. Every failure clears the body and ends at ready state 4, which the sink hears just as
// it hears a success.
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

// Returning fewer bytes than given makes libcurl end the transfer with a write error, and
// `tooLarge` lets ClassifyCurlResult report TooLarge instead. With 100 bytes left under the cap, a
// 16384-byte chunk is refused whole, not cut.
std::size_t CurlRequestComponent::OnBody(const char* data, std::size_t n) {
  Impl& m = *impl_;
  // Refuse at the cap instead of holding a body nobody can use.
  if (m.body.size() + n > m.limits.maxBytes) {
    m.tooLarge = true;
    return 0;
  }
  m.body.append(data, n);
  if (!m.bodyStarted) {
    m.bodyStarted = true;
    // The raised callbackDepth makes Idle false while the sink runs, so Open, Send, Abort and the
    // setters called from the handler return without touching the transfer.
    ++m.callbackDepth;
    ChangeReadyState(3);
    --m.callbackDepth;
  }
  return n;
}

// Called once per header line. The status line of each response comes first, interim and redirect
// responses included.
std::size_t CurlRequestComponent::OnHeader(const char* data, std::size_t n) {
  Impl& m = *impl_;
  const std::string_view line = Trim(std::string_view(data, n));
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line: an interim answer or a redirect came before.
    m.headersText.clear();
    m.statusText.clear();
    // The reason is what follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found", and
    // "HTTP/2 200" has no second space and leaves it empty.
    const std::size_t codeAt = line.find(' ');
    if (codeAt != std::string_view::npos) {
      const std::size_t reasonAt = line.find(' ', codeAt + 1);
      if (reasonAt != std::string_view::npos)
        m.statusText = std::string(Trim(line.substr(reasonAt)));
    }
    if (!m.answerStarted) {
      m.answerStarted = true;
      ++m.callbackDepth;
      ChangeReadyState(2);
      --m.callbackDepth;
    }
    return n;
  }
  // The blank line that ends a header block is not stored.
  if (line.empty()) {
    AckOpenConnections();
    return n;
  }
  // Returning 0 makes libcurl fail the transfer.
  if (m.headersText.size() + line.size() > kMaxHeaderBytes) return 0;
  m.headersText.append(line);
  m.headersText.append("\r\n");
  return n;
}

}  // namespace orvane
