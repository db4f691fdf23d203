#pragma once
// The end of the process, bounded. Once the window is closed the settings are
// saved and the one-copy socket released; what is left is the exit routine,
// and libmpv's teardown in it waits on the sound server, which may never
// answer (a stuck PulseAudio or PipeWire kept the process 23-47 s). The
// deadline ends the process after `after` whatever is still running.

#include <chrono>

namespace orvane {

inline constexpr std::chrono::milliseconds kExitDeadline{1500};

// Starts the clock: after `after`, standard output and error are flushed and
// the process ends with `code` (_exit: no destructor of a stuck library
// runs). A process that ends sooner is not held up by it.
void ArmExitDeadline(std::chrono::milliseconds after = kExitDeadline, int code = 0);

}  // namespace orvane
