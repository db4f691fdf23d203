#pragma once
// libmpv's entry points, looked up when the first song is opened rather than
// linked: libmpv brings some 180 libraries of its own (FFmpeg, the sound
// servers, the GPU stacks), and loading them at process start cost most of
// the time to the first window.

#include <mpv/client.h>

namespace orvane {

struct MpvApi {
  bool loaded = false;  // every entry point below was found
  decltype(&::mpv_command_async) command_async = nullptr;
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;
  decltype(&::mpv_get_property_async) get_property_async = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_observe_property) observe_property = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_set_property_async) set_property_async = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
  decltype(&::mpv_wakeup) wakeup = nullptr;
};

// Opens libmpv on the first call (from any thread; later calls wait for it)
// and keeps it open until the process ends. `loaded` is false when the
// library or one of its entry points is missing.
const MpvApi& Mpv();

}  // namespace orvane
