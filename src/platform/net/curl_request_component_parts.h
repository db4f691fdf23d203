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

#include "platform/async/pending.h"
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

// What libcurl reads while one transfer runs: on the loop it stays as long as
// the loop holds the transfer, even past the component.
struct CurlRequestComponent::Parts {
  curl_slist* headerList = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  Parts() = default;
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;
  ~Parts() {
    if (headerList) Curl().slist_free_all(headerList);
  }
};

struct CurlRequestComponent::Impl {
  CURL* easy = nullptr;    // between transfers, and during one of the component's own multi
  CURLM* multi = nullptr;  // Send's and WaitForResponse's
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
  TransferId onLoop = 0;               // the loop's transfer, which holds the handle meanwhile
  std::optional<Pending<void>> ended;  // AwaitSend's coroutine waits on it
  int callbackDepth = 0;
  bool tooLarge = false;
  bool answerStarted = false;
  bool bodyStarted = false;
  std::shared_ptr<Parts> parts;
  // Lets a waiter that goes after the component see that it has gone.
  std::shared_ptr<int> life = std::make_shared<int>(0);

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
};

}  // namespace orvane
