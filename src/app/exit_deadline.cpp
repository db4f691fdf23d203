#include "app/exit_deadline.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace orvane {

void ArmExitDeadline(std::chrono::milliseconds after, int code) {
  std::thread([after, code] {
    std::this_thread::sleep_for(after);
    std::fflush(nullptr);
    ::_exit(code);
  }).detach();
}

}  // namespace orvane
