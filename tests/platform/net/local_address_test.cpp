// The toolkit's GET (covers, album pages) with local addresses refused: no
// connection reaches a service on the user's own network, whether the URL
// names it by address, in an odd spelling of one, or by a name that resolves
// there, nor rides a connection another transfer opened there. (The check is
// on the address connected to, so a redirect is held the same way; every
// server here is local, so no test shows that hop.)
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/raw_server.h"
#include "platform/net/curl_http_getter.h"
#include "platform/net/curl_transfer.h"
#include "station/station.h"
#include "support/run_task.h"

namespace orvane {
namespace {

using station::Endpoint;
using station::Station;

TEST(LocalAddresses, CoversAndPagesNeverReachTheLocalNetworkWhenRefused) {
  Station station;
  ASSERT_TRUE(station.Start());
  const std::string port = std::to_string(station.port());
  const std::string cover = "/covers/" + Station::Songs()[0].coverFile;
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);

  const std::string urls[] = {
      "http://127.0.0.1:" + port + cover,
      "http://localhost:" + port + cover,
      "http://2130706433:" + port + cover,  // 127.0.0.1 as one number
      "http://127.1:" + port + cover,
      "http://" + std::string(name) + ":" + port + cover,  // a name the resolver answers
      "http://127.0.0.1:" + port + "/admin/delete?all=1",
  };
  CurlHttpGetter refusing(TransferLimits{.allowLocalAddresses = false});
  CurlHttpGetter allowing(TransferLimits{.allowLocalAddresses = true});
  for (const std::string& url : urls) {
    const FetchResult refused = refusing.Fetch(url);
    EXPECT_FALSE(refused.ok()) << url;
    EXPECT_TRUE(refused.body.empty()) << url;
  }
  EXPECT_TRUE(station.Requests().empty());

  // The same station, allowed: the cover comes (so the refusals above were ours).
  EXPECT_TRUE(allowing.Fetch(urls[0]).ok());
  EXPECT_EQ(station.Requests(Endpoint::Cover).size(), 1u);
}

// On the transfer loop connections are kept for every transfer alike: the
// one an allowed fetch left open to the station is no way in for a refused one.
TEST(LocalAddresses, AKeptConnectionToALocalAddressIsRefusedToo) {
  Station station;
  ASSERT_TRUE(station.Start());
  const std::string cover = station.BaseUrl() + "/covers/" + Station::Songs()[0].coverFile;
  CurlHttpGetter allowing(TransferLimits{.allowLocalAddresses = true});
  CurlHttpGetter refusing(TransferLimits{.allowLocalAddresses = false});
  const std::uint64_t opened = ConnectionsOpened();
  ASSERT_TRUE(RunTask(allowing.AwaitFetch(cover, kPictureBodyCap)).ok());
  ASSERT_EQ(ConnectionsOpened() - opened, 1u);
  const FetchResult refused = RunTask(refusing.AwaitFetch(cover, kPictureBodyCap));
  EXPECT_EQ(refused.error, FetchError::Connect);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(ConnectionsOpened() - opened, 1u) << "the refused fetch opened a connection";
  EXPECT_EQ(station.Requests(Endpoint::Cover).size(), 1u) << "the refused request went out";
}

}  // namespace
}  // namespace orvane
