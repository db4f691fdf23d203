#include "platform/net/curl_transfer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/async/job.h"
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

// Name look-ups and TLS sessions are kept across every transfer of the
// program, whichever thread or multi handle runs it; connections are kept by
// the multi handle (the transfer loop's one, on the user-interface thread),
// as libcurl does not share them between threads safely. One lock per kind
// of data, as libcurl asks.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  g_shareLocks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) {
  g_shareLocks[data].unlock();
}

// Made with the first transfer and kept until the process ends, as the
// library is: handles of any thread may still point at it.
CURLSH* SharedCaches() {
  static CURLSH* const share = []() -> CURLSH* {
    CURLSH* s = Curl().share_init();
    if (s == nullptr) return nullptr;
    Curl().share_setopt(s, CURLSHOPT_LOCKFUNC, &LockShare);
    Curl().share_setopt(s, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
    Curl().share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    Curl().share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return share;
}

struct SocketPolicy {
  bool refuseLocal;
};
SocketPolicy g_anyAddress{false};
SocketPolicy g_publicOnly{true};

std::atomic<std::uint64_t> g_connectionsOpened{0};
// The program's open connections, for AckOpenConnections. A socket is closed
// under the lock, so its number is never asked after another took it.
std::mutex g_socketsMutex;
std::vector<curl_socket_t> g_openSockets;

curl_socket_t OpenSocket(void* policy, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose == CURLSOCKTYPE_IPCXN && static_cast<SocketPolicy*>(policy)->refuseLocal &&
      IsLocalNetworkAddress(&address->addr))
    return CURL_SOCKET_BAD;  // libcurl tries the name's next address, then fails as refused
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket == CURL_SOCKET_BAD) return socket;
  ++g_connectionsOpened;
  std::lock_guard lock(g_socketsMutex);
  g_openSockets.push_back(socket);
  return socket;
}

int CloseSocket(void*, curl_socket_t socket) {
  std::lock_guard lock(g_socketsMutex);
  g_openSockets.erase(std::remove(g_openSockets.begin(), g_openSockets.end(), socket),
                      g_openSockets.end());
  return ::close(socket);
}

// Right before the request goes out, on a new connection or a kept one: a
// connection another transfer opened to a local address is no way around the
// refusal either.
int RefuseLocalPeer(void*, char* primaryIp, char*, int, int) {
  return primaryIp != nullptr && IsLocalHostLiteral(primaryIp) ? CURL_PREREQFUNC_ABORT
                                                               : CURL_PREREQFUNC_OK;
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
  return std::min({own, JobTimeLeftMs(own), ActionTimeLeftMs(own)});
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
  // A second request to a host whose connection is still being set up waits
  // for it, in case it can carry both (HTTP/2), instead of opening another.
  Curl().easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  if (CURLSH* share = SharedCaches()) Curl().easy_setopt(easy, CURLOPT_SHARE, share);
  const bool refuseLocal = !limits.allowLocalAddresses && !ProxyConfigured();
  Curl().easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  Curl().easy_setopt(easy, CURLOPT_OPENSOCKETDATA, refuseLocal ? &g_publicOnly : &g_anyAddress);
  Curl().easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
  if (refuseLocal) Curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, &RefuseLocalPeer);
}

std::uint64_t ConnectionsOpened() {
  return g_connectionsOpened.load();
}

void AckOpenConnections() {
  const int on = 1;
  std::lock_guard lock(g_socketsMutex);
  for (curl_socket_t socket : g_openSockets)
    setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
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
    case CURLE_ABORTED_BY_CALLBACK:  // a local address refused on a kept connection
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
