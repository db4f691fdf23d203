// Orvane: the process entry. Only --help, --version and --follow-lyrics are
// read; they answer before anything of the desktop is touched.
#include <QApplication>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/desktop_platform.h"
#include "app/exit_deadline.h"
#include "app/lyrics_feed.h"
#include "platform/session/exit_signals.h"
#include "platform/session/single_instance.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (const auto code = orvane::HandleCommandLine(args, std::cout, std::cerr)) return *code;
  orvane::ApplyQtPlatformChoice();
  // Qt is given no command line: its own options (-reverse, -qwindowtitle,
  // -platform ...) are not the user's way of setting the program up.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  QApplication toolkit(toolkitArgc, toolkitArgv);
  // One program per user: a second start shows the running window and ends.
  orvane::Application* running = nullptr;
  orvane::SingleInstance instance(orvane::SingleInstance::DefaultSocketPath("orvane"));
  if (!instance.Claim([&running] {
        // Waits its turn as any command does.
        if (running) running->commands().Submit(orvane::Command::ShowWindow);
      }))
    return 0;
  int code = 0;
  {
    orvane::Application app;
    running = &app;
    // A logout's SIGTERM, a closed terminal's SIGHUP, Ctrl+C: the window
    // closes as the user closes it, so the settings are saved and the exit
    // code is 0. Set up before the window, so none is lost while it starts.
    orvane::ExitSignals exitSignals([&app](int) { app.CloseAsUser(); });
    app.Start();
    {
      // The lyric line for status bars, to whoever follows it on the socket.
      orvane::LyricsFeed feed(app.context(), instance);
      code = app.Run();
    }
    running = nullptr;
    // The settings are saved. A new start may be first from now on, and the
    // exit routine gets a bounded time: libmpv may wait on a silent sound server.
    instance.Release();
    orvane::ArmExitDeadline(orvane::kExitDeadline, code);
  }  // the exit routine runs here, while the toolkit still exists
  return code;
}
