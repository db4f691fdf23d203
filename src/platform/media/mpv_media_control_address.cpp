// MpvMediaControl's look at where a stream goes: a stream named by the service
// may not lead to the user's own network (loopback, link-local, private
// addresses) unless the settings allow it, so a hostile service cannot make
// the player fetch from a local service. The host is looked up before libmpv
// is given the URL: a literal at once, a name on a thread of its own, so no
// caller ever waits for a name server.
//
// Not covered (libmpv and FFmpeg connect by themselves): a redirect inside
// FFmpeg's HTTP reader, and a name whose answer changes between this look-up
// and FFmpeg's own. A proxy from the environment takes the stream wherever
// it goes; the look-up then stands aside, as for libcurl's transfers.

#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/formats/network_address.h"
#include "platform/media/mpv_media_control_parts.h"

namespace orvane {
namespace {

enum class Where { Local, Elsewhere, Unknown };

// `numericOnly`: answer without a name server, Unknown for a name.
Where Locate(const std::string& host, bool numericOnly) {
  if (host.empty()) return Where::Unknown;
  if (IsLocalHostLiteral(host)) return Where::Local;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return Where::Unknown;
  Where where = Where::Elsewhere;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
    if (IsLocalNetworkAddress(a->ai_addr)) where = Where::Local;
  ::freeaddrinfo(found);
  return where;
}

bool ProxyConfigured() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

void MpvMediaControl::Impl::LoadIfNotLocal(const std::string& playUrl) {
  if (ProxyConfigured()) return SendLoad(playUrl);
  const std::string host = UrlHost(playUrl);
  const Where where = Locate(host, true);
  if (where == Where::Elsewhere) return SendLoad(playUrl);
  // The song before stops now, not when the look-up is done.
  const char* stop[] = {"stop", nullptr};
  Mpv().command_async(mpv, mpv_parts::kUntracked, stop);
  if (where == Where::Local) {
    replyPending = false;
    return Fail("a local address");
  }
  if (!lookupGate) {
    lookupGate = std::make_shared<LookupGate>();
    lookupGate->owner = this;
  }
  auto lookUp = [gate = lookupGate, host, playUrl, load = generation] {
    const Where answer = Locate(host, false);
    std::lock_guard gateLock(gate->mu);
    Impl* m = gate->owner;
    if (m == nullptr) return;
    std::lock_guard lock(m->mu);
    // A later song, a stop or the end of the control has overtaken this one.
    if (m->quitting || m->generation != load || m->phase != Phase::kLoading) return;
    if (answer == Where::Local) {
      m->replyPending = false;
      m->Fail("a local address");
      return;
    }
    m->SendLoad(playUrl);  // a name that cannot be found fails in libmpv, as it would have
  };
  try {
    std::thread(std::move(lookUp)).detach();
  } catch (const std::system_error&) {  // no thread to be had
    replyPending = false;
    Fail("cannot look the address up");
  }
}

}  // namespace orvane
