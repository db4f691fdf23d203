#pragma once
// The transfer loop: every transfer a coroutine waits for runs on one libcurl
// multi handle driven by the user-interface thread's event loop (a socket
// notifier per socket libcurl watches, one timer for its time-outs). Nothing
// waits for a transfer: the thread goes on with its events, and each
// transfer tells its client when it has ended. The one multi handle is one
// cache of connections for all of them, so the playlist, the cover and the
// lyric that follow go over the connection the first one opened.
//
// The loop lives on the user-interface thread only: it is made with the first
// transfer and goes with ShutDownTransferLoop, or at the latest as the
// application object goes. Elsewhere (worker threads, tools without an event
// loop) transfers block on a multi handle of their own.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvane {

// Whoever started a transfer hears from it through this. Every call comes on
// the user-interface thread from the event loop, never from inside
// StartTransfer or CancelTransfer. Body and Header are libcurl's write and
// header callbacks (libcurl runs meanwhile: no call into the transfer loop
// takes effect until it has returned, see CancelTransfer).
class TransferClient {
 public:
  virtual ~TransferClient() = default;
  // `n` bytes of the body; anything but n stops the transfer.
  virtual std::size_t OnBody(const char* data, std::size_t n) = 0;
  // One header line, its line end included; anything but n stops the transfer.
  virtual std::size_t OnHeader(const char* data, std::size_t n) {
    (void)data;
    return n;
  }
  // The transfer has ended with libcurl's result; the handle is the client's
  // again (to read its information, reuse or clean it up).
  virtual void OnEnded(CURL* easy, CURLcode code) = 0;
};

using TransferId = std::uint64_t;

// True on the thread of the application object (the user-interface thread):
// transfers started here run on the loop and must never block it.
bool OnTransferLoopThread();

// Starts `easy` (set up, callbacks aside) on the loop and takes the handle
// until the transfer ends. `client` must stay alive until then or until the
// transfer is cancelled; `keepAlive` is held as long (it may own the client).
// The transfer starts from the event loop, not inside this call. 0 when it
// could not start (not on the loop's thread, the application going, libcurl
// refused): the handle stays the caller's and nothing is called.
TransferId StartTransfer(CURL* easy, TransferClient& client, std::shared_ptr<void> keepAlive);

// Ends the transfer at once, without a word to its client: its connection is
// closed, its handle cleaned up by the loop, and `keepAlive` let go. Called
// from inside one of libcurl's callbacks, the transfer is cut off at once and
// taken out when libcurl has returned. An unknown or ended id does nothing.
void CancelTransfer(TransferId id);

// Transfers on the loop that have not ended.
int RunningTransfers();

// Cancels every transfer and closes the loop's connections and handle: at
// the program's end, after its jobs were called off, so nothing is left to
// keep the process waiting. A later transfer makes a new loop. Also runs by
// itself as the application object goes. Not from a client's own call.
void ShutDownTransferLoop();

// Points `easy`'s write and header callbacks at `client`, for a transfer run
// elsewhere (a blocking one); the loop sets its own.
void RouteCallbacks(CURL* easy, TransferClient& client);

}  // namespace orvane
