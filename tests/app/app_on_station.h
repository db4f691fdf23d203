#pragma once
// The real application against the local station, as the window tests run
// it: both service addresses at the station, null audio, the browser's URLs
// recorded rather than opened, the settings in `settingsDir`. Each test then
// says which desktop services it wants.

#include <string>

#include "app/application.h"
#include "station/station.h"

namespace orvane {

inline ApplicationOptions OptionsOnStation(const station::Station& station,
                                           const std::string& settingsDir) {
  ApplicationOptions options;
  options.service.api = options.service.music = station.BaseUrl();
  options.runDirectory = settingsDir;
  options.nullAudio = true;
  options.recordUrls = true;
  return options;
}

}  // namespace orvane
