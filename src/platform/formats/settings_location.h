#pragma once
// Where gcsz.ini lives. Decided once at start: beside the program when the
// program may write there (a portable copy keeps its file with it), otherwise
// in the user's configuration directory, $XDG_CONFIG_HOME/orvane.

#include <string>

namespace orvane {

struct SettingsEnvironment {
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME as set; empty when unset
  std::string home;           // $HOME, else the home directory of the user's account
};

// The environment of this process.
SettingsEnvironment ProcessSettingsEnvironment();

// The user's configuration directory for Orvane: $XDG_CONFIG_HOME/orvane when
// that variable holds an absolute path, else $HOME/.config/orvane; empty when
// neither is absolute. Not created here.
std::string ConfigSettingsDirectory(const SettingsEnvironment& env);

// The directory that holds gcsz.ini, without a trailing '/':
// - `runDirectory` when this process may create and replace files in it, and
//   it is not part of the installed system tree (/usr): a packaged copy
//   never writes beside its executable, even when run by root;
// - otherwise ConfigSettingsDirectory(env), created with mode 0700 (missing
//   parents too) when it does not exist yet, if it is then writable;
// - otherwise `runDirectory` after all: a file beside the program is still
//   read, and writes fail silently.
std::string ChooseSettingsDirectory(const std::string& runDirectory,
                                    const SettingsEnvironment& env);

}  // namespace orvane
