#pragma once
// What the request component's files share: the record of the request, the
// transfer and the response, and the header-text helpers. Internal to
// curl_request_component*.cpp: the operations (curl_request_component.cpp)
// and the transfer on libcurl (curl_request_component_transfer.cpp).

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/curl_library.h"
#include "platform/net/curl_request_component.h"

namespace orvane::request_parts {

// A header value must not smuggle in a line of its own.
inline bool IsSafeValue(std::string_view s) {
  return s.find('\r') == std::string_view::npos && s.find('\n') == std::string_view::npos &&
         s.find('\0') == std::string_view::npos;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace orvane::request_parts

namespace orvane {

struct CurlRequestComponent::Impl {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  TransferLimits limits;

  // The request being prepared.
  std::string method = "GET";
  std::string url;
  bool async = false;
  bool opened = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string userAgent = kUserAgent;
  std::int32_t proxySetting = kProxyDefault;
  std::string proxyServer;
  std::string proxyBypass;
  std::string user, password, proxyUser, proxyPassword;
  std::string clientCertificate;
  std::int32_t autoLogonPolicy = 0;

  // The transfer.
  bool running = false;
  int callbackDepth = 0;
  bool tooLarge = false;
  bool answerStarted = false;
  bool bodyStarted = false;
  curl_slist* headerList = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // The response.
  bool answered = false;
  std::int32_t status = 0;
  std::string statusText;
  std::string headersText;
  std::string body;
  std::string contentType;
  std::string effectiveUrl;
  std::optional<std::string> text;
  std::int32_t readyState = 0;

  std::shared_ptr<com::DispatchInterface> sink;
  std::vector<curl_socket_t> sockets;  // open connections, for AckNow

  void FreeHeaderList() {
    if (headerList) Curl().slist_free_all(headerList);
    headerList = nullptr;
  }
};

}  // namespace orvane
