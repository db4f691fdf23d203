#pragma once
// libcurl's entry points, looked up with the first request rather than
// linked: libcurl brings 27 libraries of its own (OpenSSL, GnuTLS, Kerberos,
// LDAP, SSH, ...) and sets OpenSSL up as it starts, and the window need not
// wait for any of it. The first request is made once the window is shown.

#include <curl/curl.h>

namespace orvane {

struct CurlApi {
  bool loaded = false;  // every entry point below was found, curl_global_init done
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_setopt) multi_setopt = nullptr;
  decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
  decltype(&::curl_share_init) share_init = nullptr;
  decltype(&::curl_share_setopt) share_setopt = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Opens libcurl and runs curl_global_init on the first call (from any thread;
// later calls wait for it), and keeps it until the process ends. `loaded` is
// false when the library or one of its entry points is missing; handles are
// then never made, and every request fails as a transfer error.
const CurlApi& Curl();

}  // namespace orvane
