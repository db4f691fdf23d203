#include "platform/formats/settings_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/formats/owned_path.h"

namespace orvane {

namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A directory in which this process (its effective user) may create and
// rename files: the atomic replace of gcsz.ini needs both.
// A directory reached through a symbolic link counts only when the link
// passes the same rule as a link to the settings file (MayFollowLink).
bool IsWritableDirectory(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode) && !MayFollowLink(path)) return false;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// /usr belongs to the package manager: a file written there outlives the
// package that put the program there.
bool IsInSystemTree(const std::string& path) { return path == "/usr" || path.starts_with("/usr/"); }

// PREFIX/bin beside PREFIX/share: what an install into a prefix makes. The
// program's files belong to the user's directories, not to the prefix.
bool IsInstalledPrefix(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || path.compare(slash + 1, std::string::npos, "bin") != 0)
    return false;
  struct stat st {};
  const std::string share = path.substr(0, slash) + "/share";
  return ::stat(share.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for every directory it makes; existing ones keep
// their mode. `path` is absolute.
bool MakeDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0 && (errno != ENOENT || ::mkdir(part.c_str(), 0700) != 0) &&
        errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

SettingsEnvironment ProcessSettingsEnvironment() {
  SettingsEnvironment env;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) env.xdgConfigHome = xdg;
  if (const char* xdg = std::getenv("XDG_STATE_HOME")) env.xdgStateHome = xdg;
  if (const char* home = std::getenv("HOME"); home && *home) {
    env.home = home;
  } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
    env.home = pw->pw_dir;
  }
  return env;
}

namespace {

// `xdg`/orvane when `xdg` is absolute, else $HOME/`fallback`/orvane.
std::string UserDirectory(const std::string& xdg, const std::string& home,
                          std::string_view fallback) {
  std::string base;
  if (IsAbsolute(xdg)) {
    base = WithoutTrailingSlashes(xdg);
  } else if (IsAbsolute(home)) {
    base = WithoutTrailingSlashes(home);
    if (base != "/") base += "/";
    base += fallback;
  } else {
    return {};
  }
  return base + (base == "/" ? "orvane" : "/orvane");
}

// The directory, made 0700 where missing, when this process may write it.
bool Usable(const std::string& dir) {
  return !dir.empty() && MakeDirectories(dir) && IsWritableDirectory(dir);
}

}  // namespace

std::string ConfigSettingsDirectory(const SettingsEnvironment& env) {
  return UserDirectory(env.xdgConfigHome, env.home, ".config");
}

std::string StateDirectory(const SettingsEnvironment& env) {
  return UserDirectory(env.xdgStateHome, env.home, ".local/state");
}

bool IsPortableCopy(const std::string& runDirectory) {
  return !IsInSystemTree(runDirectory) && !IsInstalledPrefix(runDirectory) &&
         IsWritableDirectory(runDirectory);
}

std::string ChooseSettingsDirectory(const std::string& runDirectory,
                                    const SettingsEnvironment& env) {
  if (IsPortableCopy(runDirectory)) return runDirectory;
  const std::string config = ConfigSettingsDirectory(env);
  if (Usable(config)) return config;
  return runDirectory;
}

std::string ChooseHistoryDirectory(const std::string& runDirectory,
                                   const std::string& settingsDirectory,
                                   const SettingsEnvironment& env) {
  if (settingsDirectory == runDirectory && IsPortableCopy(runDirectory)) return runDirectory;
  const std::string state = StateDirectory(env);
  if (Usable(state)) return state;
  return settingsDirectory;
}

}  // namespace orvane
