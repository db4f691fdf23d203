#pragma once
// Work handed to the user-interface thread's event loop, and work handed
// from it to a thread of its own.

#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orvane {

// Runs `work` on the user-interface thread from its event loop, after what
// is already queued there. Callable from any thread while the application
// object lives; dropped once the event loop has gone.
void PostToLoop(std::function<void()> work);

// Starts `work` on a thread of its own. The stop token asks it to end early
// (its waiter went, or the program ends); work that sees it returns soon.
void StartWorker(std::function<void(std::stop_token)> work, std::stop_source stop);
// Asks every worker to stop and waits for them: before the program's
// objects go. A worker that was asked to stop posts nothing back.
void StopAllWorkers();

}  // namespace orvane
