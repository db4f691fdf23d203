// One service request against the in-process station (the playlist, as the
// sequencer asks for it), with the connection kept between requests and with
// a fresh object each time; and how long each misbehaviour of the station
// takes to fail.
//
//   build/bench/http_bench --benchmark_filter=Playlist
//   build/bench/http_bench --benchmark_filter=Fault

#include <benchmark/benchmark.h>

#include <memory>

#include "http/http_request.h"
#include "support/raw_server.h"
#include "overlay/lyrics_window.h"
#include "platform/net/curl_request_component.h"
#include "platform/net/curl_transfer.h"
#include "player/media_player.h"
#include "service/service_requests.h"
#include "station/station.h"

namespace orvane {
namespace {

using station::Endpoint;
using station::Fault;
using station::FaultSpec;

// The station is made and started on the first call only, then never stopped or deleted, so every
// benchmark in the process shares one server and one base URL.
station::Station& SharedStation() {
  static station::Station* s = [] {
    auto* created = new station::Station();
    created->Start();
    return created;
  }();
  return *s;
}

// The service request as the sequencer makes it, waited for on this thread.
std::string Request(HttpRequest& request, const std::string& url) {
  request.Open("GET", url);
  request.Send();
  return request.ResponseText();
}

// The URL is built the way the program builds it, from a program state whose service base is the
// station and whose channel is "-10".
std::string PlaylistUrlAt(const std::string& base) {
  ProgramState state;
  state.service.api = base;
  state.radio.SetChannelId("-10");
  return PlaylistUrl(state);
}

// One HttpRequest serves every iteration, so the connection it keeps is reused; faults left by an
// earlier case are cleared first so each response is a real playlist.
void BM_ServiceRequestPlaylist(benchmark::State& bench) {
  station::Station& s = SharedStation();
  s.ClearFaults();
  const std::string url = PlaylistUrlAt(s.BaseUrl());
  HttpRequest request;
  std::size_t bytes = 0;
  for (auto _ : bench) bytes += Request(request, url).size();
  // A total of zero bytes means every response was empty, which would make the timing meaningless.
  if (bytes == 0) bench.SkipWithError("empty responses");
  s.ClearRequests();
}
BENCHMARK(BM_ServiceRequestPlaylist)->Repetitions(5)->ReportAggregatesOnly(true);

// A new HttpRequest per iteration, so each one includes setting up its own connection.
void BM_ServiceRequestPlaylistFreshObject(benchmark::State& bench) {
  station::Station& s = SharedStation();
  s.ClearFaults();
  const std::string url = PlaylistUrlAt(s.BaseUrl());
  std::size_t bytes = 0;
  for (auto _ : bench) {
    HttpRequest request;
    bytes += Request(request, url).size();
  }
  if (bytes == 0) bench.SkipWithError("empty responses");
  s.ClearRequests();
}
BENCHMARK(BM_ServiceRequestPlaylistFreshObject)->Repetitions(5)->ReportAggregatesOnly(true);

struct FaultCase {
  const char* name;
  FaultSpec fault;
};
const FaultCase kFaults[] = {
    {"hang", {Fault::Hang}},
    {"drip", {Fault::Drip}},
    {"delay_20s", {Fault::Delay, 20000}},
    {"reset", {Fault::Reset}},
    {"not_found", {Fault::NotFound}},
    {"server_error", {Fault::ServerError}},
    {"truncated", {Fault::Truncated}},
    {"garbage", {Fault::Garbage}},
    {"huge", {Fault::Huge}},
    {"closed_port", {Fault::None}},
};

void BM_FaultFails(benchmark::State& bench, FaultCase c) {
  station::Station& s = SharedStation();
  // For "closed_port" a second station is started only to get a base URL and then stopped, so
  // requests go to an address with no station behind it; the fault set on the shared station then
  // plays no part.
  const bool closedPort = std::string_view(c.name) == "closed_port";
  std::string url = PlaylistUrlAt(s.BaseUrl());
  std::unique_ptr<station::Station> gone;
  if (closedPort) {
    gone = std::make_unique<station::Station>();
    gone->Start();
    url = PlaylistUrlAt(gone->BaseUrl());
    gone->Stop();
  }
  // The component is kept here as well as in the request so that its last error can be read after
  // the loop and shown as the case's label.
  auto component = std::make_shared<CurlRequestComponent>();
  HttpRequest request(component);
  for (auto _ : bench) {
    // Setting the fault is left out of the timing, so only the failing request is measured.
    bench.PauseTiming();
    s.SetFault(Endpoint::Playlist, c.fault);
    bench.ResumeTiming();
    benchmark::DoNotOptimize(Request(request, url));
  }
  s.ClearFaults();
  bench.SetLabel(ToString(component->LastError()));
}

// A listener that never reads: the TLS handshake never gets an answer.
void BM_FaultFailsTlsHandshakeNeverEnds(benchmark::State& bench) {
  testing::RawServer silent(false);
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
  auto component = std::make_shared<CurlRequestComponent>();
  HttpRequest request(component);
  for (auto _ : bench) benchmark::DoNotOptimize(Request(request, url));
  bench.SetLabel(ToString(component->LastError()));
}
BENCHMARK(BM_FaultFailsTlsHandshakeNeverEnds)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// Registration runs during static initialisation, before main, giving one benchmark per entry of
// kFaults; wall-clock time is used because a failing request spends its time waiting, not on the
// CPU.
const bool kFaultBenchmarks = [] {
  for (const FaultCase& c : kFaults) {
    benchmark::RegisterBenchmark((std::string("BM_FaultFails/") + c.name).c_str(), BM_FaultFails, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
