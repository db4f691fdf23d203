/*
 * Loads libcurl at run time and fills one table of its entry points, inside a function-local
 * static that the language initializes once, with other threads waiting on it. The name with major
 * version 4 is tried before the unversioned one. Each lookup clears `all` when a symbol is
 * missing. `loaded` also needs curl_global_init to succeed, so a table with some pointers set can
 * still report itself unloaded.
 */
#include "platform/net/curl_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace orvane {

const CurlApi& Curl() {
  static const CurlApi api = [] {
    CurlApi a;
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = ::dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
    // Without the library every pointer stays null and `loaded` stays false.
    if (!lib) return a;
    bool all = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      all = all && fn != nullptr;
    };
    bind(a.easy_cleanup, "curl_easy_cleanup");
    bind(a.easy_getinfo, "curl_easy_getinfo");
    bind(a.easy_init, "curl_easy_init");
    bind(a.easy_perform, "curl_easy_perform");
    bind(a.easy_reset, "curl_easy_reset");
    bind(a.easy_setopt, "curl_easy_setopt");
    bind(a.easy_strerror, "curl_easy_strerror");
    bind(a.multi_add_handle, "curl_multi_add_handle");
    bind(a.multi_cleanup, "curl_multi_cleanup");
    bind(a.multi_info_read, "curl_multi_info_read");
    bind(a.multi_init, "curl_multi_init");
    bind(a.multi_perform, "curl_multi_perform");
    bind(a.multi_poll, "curl_multi_poll");
    bind(a.multi_remove_handle, "curl_multi_remove_handle");
    bind(a.multi_setopt, "curl_multi_setopt");
    bind(a.multi_socket_action, "curl_multi_socket_action");
    bind(a.share_init, "curl_share_init");
    bind(a.share_setopt, "curl_share_setopt");
    bind(a.slist_append, "curl_slist_append");
    bind(a.slist_free_all, "curl_slist_free_all");
    using GlobalInit = decltype(&::curl_global_init);
    auto init = reinterpret_cast<GlobalInit>(::dlsym(lib, "curl_global_init"));
    // curl_global_init is needed only for this call, so it is not kept in the table; the && order
    // means it runs only after every other entry point was found.
    a.loaded = all && init != nullptr && init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return a;  // the library stays loaded until the process ends
  }();
  return api;
}

}  // namespace orvane
