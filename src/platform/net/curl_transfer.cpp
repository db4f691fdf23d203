#include "platform/net/curl_transfer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

#include "platform/formats/network_address.h"
#include "platform/formats/text.h"

namespace orvane {
namespace {

long Clamp(long value, long low, long high) {
  return std::min(std::max(value, low), high);
}

// libcurl takes its proxy from these (http_proxy in lower case only).
bool ProxyConfigured() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

curl_socket_t OpenPublicSocket(void*, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose == CURLSOCKTYPE_IPCXN && IsLocalNetworkAddress(&address->addr))
    return CURL_SOCKET_BAD;  // libcurl tries the name's next address, then fails as refused
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

bool IsHttpUrl(std::string_view url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

FetchError CheckUrl(std::string_view url) {
  if (IsHttpUrl(url)) return FetchError::None;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return FetchError::BadUrl;
  return FetchError::BadScheme;
}

long EffectiveTotalMs(const TransferLimits& limits) {
  const long own = Clamp(limits.totalTimeoutMs, 1, kMaxRequestMs);
  return std::min(own, ActionTimeLeftMs(own));
}

void ApplyTransferLimits(CURL* easy, const TransferLimits& limits) {
  const long totalMs = std::max(1L, EffectiveTotalMs(limits));
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, limits.followRedirects ? 1L : 0L);
  Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, Clamp(limits.maxRedirects, 0, 50));
  Curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
  Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   std::min(Clamp(limits.connectTimeoutMs, 1, kMaxRequestMs), totalMs));
  // Without this, removing a transfer whose name lookup still runs waits for
  // the lookup: a name server that never answers doubles the connect limit.
  Curl().easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, limits.lowSpeedBytesPerSecond));
  Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                   Clamp(limits.lowSpeedSeconds, 1, kMaxRequestMs / 1000));
  Curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.caFile.empty()) Curl().easy_setopt(easy, CURLOPT_CAINFO, limits.caFile.c_str());
  Curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  Curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  Curl().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  if (!limits.allowLocalAddresses && !ProxyConfigured())
    Curl().easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenPublicSocket);
}

CURLcode PerformWaiting(CURLM* multi, CURL* easy) {
  if (Curl().multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  TransferWaitScope wait;
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    int stillRunning = 0;
    if (Curl().multi_perform(multi, &stillRunning) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = Curl().multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    Curl().multi_poll(multi, nullptr, 0, kPumpSliceMs, nullptr);
    wait.Pump();
  }
  Curl().multi_remove_handle(multi, easy);
  return result;
}

const char* ToString(FetchError error) {
  switch (error) {
    case FetchError::None:
      return "None";
    case FetchError::BadUrl:
      return "BadUrl";
    case FetchError::BadScheme:
      return "BadScheme";
    case FetchError::Resolve:
      return "Resolve";
    case FetchError::Connect:
      return "Connect";
    case FetchError::Timeout:
      return "Timeout";
    case FetchError::TooLarge:
      return "TooLarge";
    case FetchError::HttpStatus:
      return "HttpStatus";
    case FetchError::Tls:
      return "Tls";
    case FetchError::Transfer:
      return "Transfer";
    case FetchError::Aborted:
      return "Aborted";
  }
  return "?";
}

FetchError ClassifyCurlResult(CURLcode code, bool tooLarge) {
  if (tooLarge) return FetchError::TooLarge;
  switch (code) {
    case CURLE_OK:
      return FetchError::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return FetchError::BadScheme;
    case CURLE_URL_MALFORMAT:
      return FetchError::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FetchError::Resolve;
    case CURLE_COULDNT_CONNECT:
      return FetchError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchError::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
      return FetchError::TooLarge;
    case CURLE_HTTP_RETURNED_ERROR:
      return FetchError::HttpStatus;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FetchError::Tls;
    default:
      return FetchError::Transfer;
  }
}

}  // namespace orvane
