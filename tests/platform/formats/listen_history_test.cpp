// The history of what just played at its bounds: a full file still takes the
// newest song, and any number in a file reads as a time.
#include "platform/formats/listen_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class ListenHistoryTest : public ::testing::Test {
 protected:
  TempDir dir_{"orvane-history"};
  std::string path_ = dir_.path() + "/" + kHistoryFileName;
};

TEST_F(ListenHistoryTest, AtTheSizeCapTheOldestGiveWayAndTheNewHeartIsKept) {
  // Full fields of control characters: each byte is six in the file, so a
  // hundred songs are far beyond the cap.
  ListenHistory history;
  const std::string wide(kHistoryFieldMaxBytes, '\x01');
  for (int i = 0; i < 100; ++i) history.Add({std::to_string(i), wide, wide, wide, wide, i, false});
  history.Add({"new", "t", "a", "al", "\\/subject\\/2\\/", 1'700'000'000, true});
  ASSERT_TRUE(SaveHistory(path_, history)) << "a save at the cap is never refused";
  EXPECT_LE(fs::file_size(path_), kHistoryFileMaxBytes);
  const ListenHistory again = LoadHistory(path_);
  ASSERT_GT(again.songs.size(), 2u);
  EXPECT_LT(again.songs.size(), kHistoryMaxSongs);
  EXPECT_EQ(again.songs[0].sid, "new");
  EXPECT_TRUE(again.songs[0].heart);
  EXPECT_EQ(again.songs[1].sid, "99") << "newest first; the oldest went";
  EXPECT_EQ(again.songs[1].title, wide);
}

TEST_F(ListenHistoryTest, AnyWhenReadsAsATime) {
  struct Case {
    const char* when;
    std::int64_t read;
  } cases[] = {
      {"1e300", kHistoryWhenMax},
      {"-1e300", 0},
      {"-5", 0},
      {"\"soon\"", 0},
      {"1700000000.9", 1700000000},
      {"253402300800", kHistoryWhenMax},
  };
  for (const Case& c : cases) {
    std::ofstream(path_, std::ios::trunc)
        << R"({"history":[{"sid":"1","title":"t","when":)" << c.when << R"(,"heart":true}]})";
    const ListenHistory history = LoadHistory(path_);
    ASSERT_EQ(history.songs.size(), 1u) << c.when;
    EXPECT_EQ(history.songs[0].when, c.read) << c.when;
    EXPECT_TRUE(history.songs[0].heart);
  }
}

}  // namespace
}  // namespace orvane
