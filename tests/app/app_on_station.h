#pragma once
// The real application against the local station, as the window tests run
// it: both service addresses at the station, null audio, the browser's URLs
// recorded rather than opened, the settings in `settingsDir`. Each test then
// says which desktop services it wants.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>

#include "app/application.h"
#include "app/session_keeper.h"
#include "platform/async/lane.h"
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

// Runs the event loop until what the application was asked has run to its
// end: no handler has the thread, nothing is held, the session is kept.
inline void Settle(Application& app, int limitMs = 15000) {
  QElapsedTimer t;
  t.start();
  QCoreApplication::processEvents();
  while (t.elapsed() < limitMs && !app.closed() &&
         (!app.lane().quiet() || !app.sessionKeeper().settled()))
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  QCoreApplication::processEvents();
}

}  // namespace orvane
