#include "platform/formats/settings_location.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Root may write into any directory, so a read-only run directory only means
// something to an ordinary user: the choice is made in a child process that
// runs as "nobody" when the test runs as root.
class SettingsLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_.path();
    ::chmod(base_.c_str(), 0755);
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("nobody");
      ASSERT_NE(pw, nullptr);
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    } else {
      uid_ = ::geteuid();
      gid_ = ::getegid();
    }
    ASSERT_EQ(::chown(base_.c_str(), uid_, gid_), 0);
  }

  // A directory under the fixture owned by the user the choice runs as.
  std::string Dir(const std::string& name, mode_t mode = 0755) const {
    const std::string path = base_ + "/" + name;
    fs::create_directories(path);
    Own(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
  void Own(const std::string& path) const {
    for (std::string at = path; at.size() > base_.size(); at = fs::path(at).parent_path()) {
      if (::chown(at.c_str(), uid_, gid_) != 0) ADD_FAILURE() << "chown " << at;
    }
  }

  // `choose` run as the unprivileged user.
  std::string AsUser(const std::function<std::string()>& choose) const {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "<pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeFds[0]);
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
        ::_exit(2);
      }
      const std::string chosen = choose();
      const bool written = ::write(pipeFds[1], chosen.data(), chosen.size()) ==
                           static_cast<ssize_t>(chosen.size());
      ::_exit(written ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
    return out;
  }

  std::string Choose(const std::string& runDirectory, const SettingsEnvironment& env) const {
    return AsUser([&] { return ChooseSettingsDirectory(runDirectory, env); });
  }

  // The settings directory and the history's, as the program chooses them at start.
  std::string Places(const std::string& runDirectory, const SettingsEnvironment& env) const {
    return AsUser([&] {
      const std::string settings = ChooseSettingsDirectory(runDirectory, env);
      return settings + " " + ChooseHistoryDirectory(runDirectory, settings, env);
    });
  }

  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  TempDir dir_{"orvane-location"};
  std::string base_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

TEST_F(SettingsLocationTest, ChoosesTheRunDirectoryOrTheUsersConfigDirectory) {
  enum class Expect { Run, Xdg, HomeConfig };
  struct Case {
    const char* name;
    bool runWritable;
    const char* xdg;  // relative to the fixture when it starts with '@'
    const char* home;
    Expect expect;
  };
  const Case cases[] = {
      {"writable run directory stays", true, "@xdg", "@home", Expect::Run},
      {"read-only run directory, XDG set", false, "@xdg", "@home", Expect::Xdg},
      {"XDG with a trailing slash", false, "@xdg/", "@home", Expect::Xdg},
      {"XDG unset", false, "", "@home", Expect::HomeConfig},
      {"XDG relative", false, "xdg", "@home", Expect::HomeConfig},
      {"home with a trailing slash", false, "", "@home/", Expect::HomeConfig},
      {"neither absolute", false, "xdg", "home", Expect::Run},
      {"no home at all", false, "", "", Expect::Run},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base_ + "/xdg");
    fs::remove_all(base_ + "/home");
    const std::string run = Dir("run", c.runWritable ? 0755 : 0555);
    Dir("home");
    auto place = [&](const char* v) { return v[0] == '@' ? base_ + "/" + (v + 1) : std::string(v); };
    const std::string chosen = Choose(run, {place(c.xdg), place(c.home)});
    switch (c.expect) {
      case Expect::Run:
        EXPECT_EQ(chosen, run);
        EXPECT_FALSE(fs::exists(base_ + "/xdg"));
        EXPECT_FALSE(fs::exists(base_ + "/home/.config"));
        break;
      case Expect::Xdg:
        EXPECT_EQ(chosen, base_ + "/xdg/orvane");
        // Both the missing XDG directory and orvane/ are made private.
        EXPECT_EQ(Mode(base_ + "/xdg"), 0700u);
        EXPECT_EQ(Mode(chosen), 0700u);
        break;
      case Expect::HomeConfig:
        EXPECT_EQ(chosen, base_ + "/home/.config/orvane");
        EXPECT_EQ(Mode(chosen), 0700u);
        break;
    }
  }
}

TEST_F(SettingsLocationTest, AnExistingConfigDirectoryKeepsItsModeAndFile) {
  const std::string run = Dir("run", 0555);
  const std::string config = Dir("home/.config", 0751);
  Dir("home/.config/orvane", 0755);
  std::ofstream(config + "/orvane/gcsz.ini") << "[GECI]\n";
  EXPECT_EQ(Choose(run, {"", base_ + "/home"}), config + "/orvane");
  EXPECT_EQ(Mode(config), 0751u);
  EXPECT_EQ(Mode(config + "/orvane"), 0755u);
  EXPECT_TRUE(fs::exists(config + "/orvane/gcsz.ini"));
}

TEST_F(SettingsLocationTest, AConfigDirectoryThatCannotBeMadeLeavesTheRunDirectory) {
  const std::string run = Dir("run", 0555);
  // XDG_CONFIG_HOME names a file; then a directory the user may not write;
  // then an orvane/ that is a file.
  std::ofstream(base_ + "/file") << "x";
  Own(base_ + "/file");
  EXPECT_EQ(Choose(run, {base_ + "/file", ""}), run);
  EXPECT_EQ(Choose(run, {Dir("locked", 0555), ""}), run);
  EXPECT_FALSE(fs::exists(base_ + "/locked/orvane"));
  const std::string xdg = Dir("xdg");
  std::ofstream(xdg + "/orvane") << "x";
  Own(xdg + "/orvane");
  EXPECT_EQ(Choose(run, {xdg, ""}), run);
}

TEST_F(SettingsLocationTest, TheSystemTreeIsNeverTheSettingsDirectory) {
  // Even for root, who may write there: a file in /usr outlives the package.
  const std::string xdg = Dir("xdg");
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(ChooseSettingsDirectory(dir, {xdg, ""}), xdg + "/orvane");
  }
  EXPECT_EQ(ChooseSettingsDirectory("/usrlocal", {xdg, ""}), xdg + "/orvane");  // not writable
  const std::string run = Dir("usr");  // a directory named usr elsewhere is no system tree
  EXPECT_EQ(ChooseSettingsDirectory(run, {xdg, ""}), run);
}

// A settings directory reached through a link counts under the same rule as
// a link to gcsz.ini: here root plays the other user, who made orvane/ a link
// (to a directory the user owns) in a shared configuration directory.
TEST_F(SettingsLocationTest, AConfigDirectoryLinkOnlyWhereNobodyElseCouldPlaceIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
  const std::string run = Dir("run", 0555);
  const std::string real = Dir("real", 0700);
  struct Case {
    const char* what;
    mode_t xdgMode;
    bool linkIsTheUsers;
    bool chosen;
  };
  const Case cases[] = {
      {"the user's own link in the user's own directory", 0700, true, true},
      {"the user's own link in a world-writable directory", 01777, true, false},
      {"another user's link in the user's directory", 0700, false, false},
      {"another user's link in a world-writable directory", 01777, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(base_ + "/xdg");
    const std::string xdg = Dir("xdg", c.xdgMode);
    ASSERT_EQ(::symlink(real.c_str(), (xdg + "/orvane").c_str()), 0);
    if (c.linkIsTheUsers) {
      ASSERT_EQ(::lchown((xdg + "/orvane").c_str(), uid_, gid_), 0);
    }
    EXPECT_EQ(Choose(run, {xdg, ""}), c.chosen ? xdg + "/orvane" : run);
  }
}

// A copy installed into a prefix (its bin beside a share) keeps the user's
// files in the user's directories even when it may write its own; a portable
// copy keeps them beside itself.
TEST_F(SettingsLocationTest, AnInstalledPrefixKeepsItsFilesInTheUsersDirectories) {
  struct Case {
    const char* name;
    const char* run;  // under the fixture
    bool share;       // a share/ beside it
    mode_t runMode;
    const char* stateHome;  // $XDG_STATE_HOME: relative to the fixture when it starts with '@'
    const char* settings;   // what is chosen, relative to the fixture
    const char* history;
  };
  const Case cases[] = {
      {"an installed prefix", "prefix/bin", true, 0755, "@state", "xdg/orvane", "state/orvane"},
      {"the state directory from HOME", "prefix/bin", true, 0755, "", "xdg/orvane",
       "home/.local/state/orvane"},
      {"a state directory that cannot be made", "prefix/bin", true, 0755, "@file", "xdg/orvane",
       "xdg/orvane"},
      {"a bin without a share is portable", "prefix/bin", false, 0755, "@state", "prefix/bin",
       "prefix/bin"},
      {"a portable copy", "portable", false, 0755, "@state", "portable", "portable"},
      {"a read-only copy", "readonly", false, 0555, "@state", "xdg/orvane", "state/orvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* dir : {"prefix", "portable", "readonly", "xdg", "state", "home"})
      fs::remove_all(base_ + "/" + dir);
    const std::string run = Dir(c.run, c.runMode);
    if (c.share) Dir("prefix/share");
    Dir("home");
    std::ofstream(base_ + "/file") << "x";
    Own(base_ + "/file");
    const std::string state = c.stateHome[0] == '@' ? base_ + "/" + (c.stateHome + 1) : c.stateHome;
    SettingsEnvironment env{base_ + "/xdg", base_ + "/home"};
    env.xdgStateHome = state;
    EXPECT_EQ(Places(run, env), base_ + "/" + c.settings + " " + base_ + "/" + c.history);
    if (std::string(c.history).ends_with("state/orvane")) {
      EXPECT_EQ(Mode(base_ + "/" + c.history), 0700u);
    }
    ::chmod(run.c_str(), 0755);
  }
}

}  // namespace
}  // namespace orvane
