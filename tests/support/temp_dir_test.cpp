// The shared temporary directory: private, gone afterwards with whatever the
// test left in it, and nothing outside it touched on the way.
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, PrivateAndGoneWithWhatTheTestLeftLocked) {
  std::string path;
  {
    TempDir dir("orvane-tempdir");
    path = dir.path();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A tree the test took every right from, down to its deepest directory.
    fs::create_directories(path + "/a/b");
    std::ofstream(path + "/a/b/file") << "x";
    ::chmod((path + "/a/b").c_str(), 0);
    ::chmod((path + "/a").c_str(), 0);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(TempDir, LinksInsideAreRemovedNotFollowed) {
  TempDir outside("orvane-tempdir-outside");
  fs::create_directory(outside.path() + "/kept");
  std::ofstream(outside.path() + "/kept/file") << "x";
  ::chmod((outside.path() + "/kept").c_str(), 0500);
  {
    TempDir dir("orvane-tempdir");
    fs::create_directory_symlink(outside.path() + "/kept", dir.path() + "/link");
  }
  // Neither emptied nor given rights back through the link.
  EXPECT_TRUE(fs::exists(outside.path() + "/kept/file"));
  struct stat st {};
  ASSERT_EQ(::lstat((outside.path() + "/kept").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0500u);
}

}  // namespace
}  // namespace orvane
