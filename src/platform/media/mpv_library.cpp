/*
 * Resolves libmpv's entry points at run time with dlopen and dlsym into a single function-local
 * static MpvApi, built by the first Mpv() call. The language makes concurrent first calls wait for
 * that one initialisation.
 */
#include "platform/media/mpv_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace orvane {

const MpvApi& Mpv() {
  static const MpvApi api = [] {
    MpvApi a;
    void* lib = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    // The versioned soname is tried first, then the unversioned name. If neither opens, every
    // pointer stays null and loaded stays false.
    if (!lib) lib = ::dlopen("libmpv.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return a;
    bool all = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      // A missing symbol clears all but leaves the other pointers bound. loaded is true only when
      // all eleven were found.
      all = all && fn != nullptr;
    };
    bind(a.command_async, "mpv_command_async");
    bind(a.create, "mpv_create");
    bind(a.error_string, "mpv_error_string");
    bind(a.get_property_async, "mpv_get_property_async");
    bind(a.initialize, "mpv_initialize");
    bind(a.observe_property, "mpv_observe_property");
    bind(a.set_option_string, "mpv_set_option_string");
    bind(a.set_property_async, "mpv_set_property_async");
    bind(a.terminate_destroy, "mpv_terminate_destroy");
    bind(a.wait_event, "mpv_wait_event");
    bind(a.wakeup, "mpv_wakeup");
    a.loaded = all;
    return a;  // the library stays loaded until the process ends
  }();
  return api;
}

}  // namespace orvane
