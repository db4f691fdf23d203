// Orvane: the process entry. No command line is read; the exit code is 0.
#include <QApplication>

#include "app/application.h"
#include "app/desktop_platform.h"
#include "app/exit_deadline.h"
#include "platform/session/single_instance.h"

int main(int /*argc*/, char** argv) {
  orvane::ApplyQtPlatformChoice();
  // The program reads no command line, and Qt is given none either: its own
  // options (-reverse, -qwindowtitle, -platform ...) are not the user's way
  // of setting the program up.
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
    app.Start();
    code = app.Run();
    running = nullptr;
    // The settings are saved. A new start may be first from now on, and the
    // exit routine gets a bounded time: libmpv may wait on a silent sound server.
    instance.Release();
    orvane::ArmExitDeadline(orvane::kExitDeadline, code);
  }  // the exit routine runs here, while the toolkit still exists
  return code;
}
