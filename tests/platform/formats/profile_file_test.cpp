#include "platform/formats/profile_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "platform/formats/text.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    path_ = dir_ + "/gcsz.ini";
  }

  void WriteRaw(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string ReadRaw() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDir temp_{"orvane-profile"};
  std::string dir_;
  std::string path_;
};

TEST_F(ProfileFileTest, MissingFileOrKeyReadsEmpty) {
  EXPECT_EQ(ReadProfileString(path_, "GECI", "字体型号"), "");
  EXPECT_FALSE(FileExists(path_));
  WriteRaw(Utf8ToGbk("[GECI]\r\n字体型号=2\r\n"));
  EXPECT_TRUE(FileExists(path_));
  EXPECT_EQ(ReadProfileString(path_, "GECI", "字体大小"), "");
  EXPECT_EQ(ReadProfileString(path_, "OTHER", "字体型号"), "");
  EXPECT_EQ(ReadProfileString(path_, "GECI", "字体型号"), "2");
}

TEST_F(ProfileFileTest, ReadsLikeTheSystemProfileFunctions) {
  WriteRaw(
      Utf8ToGbk("; a comment=not a key\r\n"
                "[other]\r\n字体型号=9\r\n"
                "[  geci ]\r\n"
                "  字体型号  =   2  \r\n"
                "Key=\"quoted value\"\r\n"
                "empty=\r\n"
                "noequals\r\n"
                "[next]\r\nKEY=elsewhere\r\n"));
  EXPECT_EQ(ReadProfileString(path_, "GECI", "字体型号"), "2");        // blanks trimmed, any case
  EXPECT_EQ(ReadProfileString(path_, "geci", "KEY"), "quoted value");  // quotes dropped
  EXPECT_EQ(ReadProfileString(path_, "GECI", "empty"), "");
  EXPECT_EQ(ReadProfileString(path_, "GECI", "noequals"), "");
  EXPECT_EQ(ReadProfileString(path_, "next", "key"), "elsewhere");
}

TEST_F(ProfileFileTest, NewFileIsGbkInWriteOrder) {
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "字体型号", "1"));
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "字体加粗", "真"));
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "字体型号", "2"));  // replaced in place
  EXPECT_EQ(ReadRaw(), Utf8ToGbk("[GECI]\r\n字体型号=2\r\n字体加粗=真\r\n"));
  EXPECT_EQ(ReadProfileString(path_, "GECI", "字体加粗"), "真");
}

TEST_F(ProfileFileTest, WriteKeepsEveryOtherLine) {
  const std::string before = Utf8ToGbk(
      "; settings of the desktop lyrics\n"
      "[Window]\nx=10\n\n"
      "[geci]\n字体大小 = 3\n; keep me\n文字渐变=0\n\n"
      "[Tail]\ny=20");
  WriteRaw(before);
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "文字渐变", "2"));
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "文字颜色1", "255"));  // new key, end of section
  ASSERT_TRUE(WriteProfileString(path_, "Tail", "z", "1"));  // after a last line without LF
  EXPECT_EQ(ReadRaw(), Utf8ToGbk("; settings of the desktop lyrics\n"
                                 "[Window]\nx=10\n\n"
                                 "[geci]\n字体大小 = 3\n; keep me\n文字渐变=2\n文字颜色1=255\n\n"
                                 "[Tail]\ny=20\nz=1\n"));
}

TEST_F(ProfileFileTest, FailedWriteLeavesTheOldFileWhole) {
  const std::string before = Utf8ToGbk("[GECI]\r\n字体型号=1\r\n");
  WriteRaw(before);
  // The settings path taken by a directory: nothing can replace it.
  const std::string dirInPlace = dir_ + "/taken.ini";
  fs::create_directory(dirInPlace);
  fs::create_directory(dirInPlace + "/child");
  EXPECT_FALSE(WriteProfileString(dirInPlace, "GECI", "字体型号", "2"));
  EXPECT_TRUE(fs::is_directory(dirInPlace + "/child"));
  // A file where the directory should be: no temporary file can be made.
  EXPECT_FALSE(WriteProfileString(path_ + "/gcsz.ini", "GECI", "字体型号", "2"));
  EXPECT_EQ(ReadRaw(), before);
  // No temporary files are left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 2);  // gcsz.ini and taken.ini
}

TEST_F(ProfileFileTest, ReplacementKeepsPermissionsAndIsARename) {
  WriteRaw("[GECI]\r\na=1\r\n");
  ::chmod(path_.c_str(), 0640);
  struct stat before {};
  ::stat(path_.c_str(), &before);
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "a", "2"));
  struct stat after {};
  ::stat(path_.c_str(), &after);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's name
}

TEST_F(ProfileFileTest, NonGbkAndBinaryInputDoNotBreakReading) {
  // UTF-8 bytes that are no GBK, a NUL and random high bytes.
  using namespace std::string_literals;
  const std::string bytes =
      "[GECI]\r\nfont=\xF0\x9F\x8E\xB5\xFF\r\nbin=\x01\x00\x80\xFE\r\nok=5\r\n\xFF\xFE\x00\x81"s;
  WriteRaw(bytes);
  const std::string odd = ReadProfileString(path_, "GECI", "font");
  EXPECT_FALSE(odd.empty());
  EXPECT_EQ(SanitizeUtf8(odd), odd);  // whatever came out is valid UTF-8
  EXPECT_EQ(ReadProfileString(path_, "GECI", "ok"), "5");
  EXPECT_TRUE(WriteProfileString(path_, "GECI", "ok", "6"));
  EXPECT_EQ(ReadProfileString(path_, "GECI", "ok"), "6");
}

TEST_F(ProfileFileTest, LongValuesAreCutToTheReadBuffer) {
  WriteRaw("[GECI]\r\nlong=" + std::string(20000, 'x') + "\r\n");
  EXPECT_EQ(ReadProfileString(path_, "GECI", "long").size(), kProfileValueMax - 1);
  // A double-byte character is never cut in half.
  std::string gbk;
  for (int i = 0; i < 6000; ++i) gbk += Utf8ToGbk("真");
  WriteRaw("[GECI]\r\nlong=x" + gbk + "\r\n");
  std::string expected = "x";
  for (int i = 0; i < 5119; ++i) expected += "真";  // 1 + 5119 * 2 bytes of GBK fit in 10239
  EXPECT_EQ(ReadProfileString(path_, "GECI", "long"), expected);
}

TEST_F(ProfileFileTest, OversizedFileReadsEmptyAndIsNotRewritten) {  // beyond 4 MiB
  std::string big = "[GECI]\r\na=1\r\n";
  big.resize(10u << 20, 'z');
  WriteRaw(big);
  EXPECT_EQ(ReadProfileString(path_, "GECI", "a"), "");
  EXPECT_FALSE(WriteProfileString(path_, "GECI", "a", "2"));
  EXPECT_EQ(fs::file_size(path_), big.size());
}

TEST_F(ProfileFileTest, NewFileTakesItsModeFromTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    fs::remove(path_);
    const mode_t old = ::umask(mask);
    const WriteResult written = WriteProfileString(path_, "GECI", "a", "1");
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ::stat(path_.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

TEST_F(ProfileFileTest, FifoIsNeitherWaitedOnNorReplaced) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
  // With nobody at the other end, a plain open would block for ever.
  EXPECT_FALSE(FileExists(path_));
  EXPECT_FALSE(ProfileFileReadable(path_));
  EXPECT_EQ(ReadProfileString(path_, "GECI", "a"), "");
  EXPECT_FALSE(WriteProfileString(path_, "GECI", "a", "1"));
  struct stat st {};
  ::lstat(path_.c_str(), &st);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

int TemporaryFiles(const std::string& dir) {
  int count = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("gcsz.ini.") || name.starts_with(".orvane-save-gcsz.ini.")) ++count;
  }
  return count;
}

TEST_F(ProfileFileTest, KilledSavesLeaveNothingAfterTheNextSave) {
  WriteRaw("[GECI]\r\na=0\r\n");
  std::mt19937 random(7);
  for (int kill = 0; kill < 20; ++kill) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (int i = 0;; ++i) WriteProfileString(path_, "GECI", "a", std::to_string(i));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 8000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Whenever the kill came, the file is whole: the old settings or new ones.
    EXPECT_NE(ReadProfileString(path_, "GECI", "a"), "");
  }
  // The last kill may have come between two saves; this one stands for it.
  std::ofstream(path_ + ".Zz09aB") << "half a save";
  const int leftBehind = TemporaryFiles(dir_);
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "a", "done"));
  EXPECT_EQ(TemporaryFiles(dir_), 0) << leftBehind << " before the save";
  EXPECT_EQ(ReadProfileString(path_, "GECI", "a"), "done");
}

TEST_F(ProfileFileTest, ASaveInProgressKeepsItsTemporaryFile) {
  // Another instance is writing: its temporary file is locked, and stays.
  const std::string busy = path_ + ".Busy01";
  const int fd = ::open(busy.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "a", "1"));
  EXPECT_TRUE(fs::exists(busy));
  ::close(fd);
  // Files that only look alike are not ours.
  std::ofstream(path_ + ".bak") << "x";
  std::ofstream(path_ + ".12345678") << "x";
  ASSERT_TRUE(WriteProfileString(path_, "GECI", "a", "2"));
  EXPECT_FALSE(fs::exists(busy));
  EXPECT_TRUE(fs::exists(path_ + ".bak"));
  EXPECT_TRUE(fs::exists(path_ + ".12345678"));
}

// A save through a symbolic link: followed only when nobody but the user can
// have planted the link. The other user is a throwaway uid that owns files
// here by chown, which root may do; elsewhere those rows are skipped.
constexpr uid_t kOtherUser = 54321;
enum class Owner { Us, Other };

struct LinkCase {
  const char* what;
  mode_t linkDirMode;  // the directory holding gcsz.ini
  Owner linkDirOwner;
  Owner linkOwner;
  Owner targetOwner;
  bool followed;
};

const LinkCase kLinkCases[] = {
    {"all ours, private directory", 0700, Owner::Us, Owner::Us, Owner::Us, true},
    {"all ours, directory readable by all", 0755, Owner::Us, Owner::Us, Owner::Us, true},
    {"ours, but the directory is world-writable", 0777, Owner::Us, Owner::Us, Owner::Us, false},
    {"ours, but the directory is sticky and world-writable", 01777, Owner::Us, Owner::Us, Owner::Us, false},
    {"ours, but the directory is group-writable", 0770, Owner::Us, Owner::Us, Owner::Us, false},
    {"the link is another user's", 0700, Owner::Us, Owner::Other, Owner::Us, false},
    {"the directory is another user's, shut to others", 0755, Owner::Other, Owner::Us, Owner::Us, false},
    {"another user's world-writable directory and link", 01777, Owner::Other, Owner::Other, Owner::Us, false},
    {"the target is another user's", 0700, Owner::Us, Owner::Us, Owner::Other, false},
};

uid_t UidOf(Owner o) { return o == Owner::Us ? ::geteuid() : kOtherUser; }

TEST_F(ProfileFileTest, ALinkIsFollowedOnlyWhereNobodyElseCouldHavePlacedIt) {
  const bool canChown = ::geteuid() == 0;
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.what);
    const bool needsOther = c.linkDirOwner == Owner::Other || c.linkOwner == Owner::Other ||
                            c.targetOwner == Owner::Other;
    if (needsOther && !canChown) {
      std::fprintf(stderr, "skipped without a second user: %s\n", c.what);
      continue;
    }
    const std::string room = dir_ + "/case";
    const std::string home = room + "/home", shared = room + "/shared";
    const std::string target = home + "/.bashrc", link = shared + "/gcsz.ini";
    fs::remove_all(room);
    ASSERT_EQ(::mkdir(room.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    std::ofstream(target) << "alias ls='ls -l'\n";
    const std::string before = "alias ls='ls -l'\n";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);  // writable whoever owns it
    ASSERT_EQ(::lchown(target.c_str(), UidOf(c.targetOwner), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::lchown(link.c_str(), UidOf(c.linkOwner), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown(shared.c_str(), UidOf(c.linkDirOwner), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.linkDirMode), 0);

    const WriteResult written = WriteProfileString(link, "GECI", "字体型号", "2");
    EXPECT_EQ(written.error, c.followed ? WriteError::None : WriteError::NotOurs);
    std::ifstream in(target, std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(in), {}};
    if (c.followed) {
      EXPECT_NE(after.find("[GECI]"), std::string::npos);
      EXPECT_EQ(ReadProfileString(link, "GECI", "字体型号"), "2");
    } else {
      EXPECT_EQ(after, before);
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link itself is never replaced";
    ::chmod(shared.c_str(), 0700);
  }
}

TEST_F(ProfileFileTest, EveryLinkOfAChainPassesTheRule) {
  const std::string priv = dir_ + "/private", open = dir_ + "/open";
  ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  const std::string target = priv + "/settings.ini";
  std::ofstream(target) << "";
  // gcsz.ini -> open/hop -> private/settings.ini; the middle link's directory
  // decides.
  ASSERT_EQ(::symlink((open + "/hop").c_str(), path_.c_str()), 0);
  ASSERT_EQ(::symlink("../private/settings.ini", (open + "/hop").c_str()), 0);
  EXPECT_TRUE(WriteProfileString(path_, "GECI", "a", "1"));
  EXPECT_EQ(ReadProfileString(target, "GECI", "a"), "1");

  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  EXPECT_FALSE(WriteProfileString(path_, "GECI", "a", "2"));
  EXPECT_EQ(ReadProfileString(target, "GECI", "a"), "1");
  ::chmod(open.c_str(), 0700);

  // A loop leads nowhere.
  fs::remove(open + "/hop");
  ASSERT_EQ(::symlink(path_.c_str(), (open + "/hop").c_str()), 0);
  EXPECT_FALSE(WriteProfileString(path_, "GECI", "a", "3"));
}

// The rule is about links: a plain file in a directory others may write is
// replaced by a rename, which never writes through anything.
TEST_F(ProfileFileTest, APlainFileInASharedDirectoryIsStillSaved) {
  ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
  EXPECT_TRUE(WriteProfileString(path_, "GECI", "a", "1"));
  EXPECT_EQ(ReadProfileString(path_, "GECI", "a"), "1");
  ::chmod(dir_.c_str(), 0700);
}

TEST(RunDirectoryTest, IsTheDirectoryOfTheTestProgram) {
  const std::string dir = RunDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  EXPECT_TRUE(fs::exists(dir + "/profile_file_test"));
}

}  // namespace
}  // namespace orvane
