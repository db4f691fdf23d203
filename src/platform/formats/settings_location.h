#pragma once
// Where the program's files live. Decided once at start. A portable copy
// (the program in a directory it may write, which is neither the system tree
// nor an installed prefix) keeps gcsz.ini, the session and history.json
// beside itself. Any other copy keeps gcsz.ini and the session in the user's
// configuration directory, $XDG_CONFIG_HOME/orvane, and the history in the
// state directory, $XDG_STATE_HOME/orvane. An installed prefix is a program
// directory named "bin" with a directory "share" beside it, as
// `cmake --install --prefix ~/.local` makes it: writable, but no place for
// the user's files.

#include <string>

namespace orvane {

struct SettingsEnvironment {
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME as set; empty when unset
  std::string home;           // $HOME, else the home directory of the user's account
  std::string xdgStateHome = {};  // $XDG_STATE_HOME as set; empty when unset
};

// The environment of this process.
SettingsEnvironment ProcessSettingsEnvironment();

// The user's configuration directory for Orvane: $XDG_CONFIG_HOME/orvane when
// that variable holds an absolute path, else $HOME/.config/orvane; empty when
// neither is absolute. Not created here.
std::string ConfigSettingsDirectory(const SettingsEnvironment& env);

// The user's state directory for Orvane: $XDG_STATE_HOME/orvane when that
// variable holds an absolute path, else $HOME/.local/state/orvane; empty when
// neither is absolute. Not created here.
std::string StateDirectory(const SettingsEnvironment& env);

// True for a portable copy: the program's directory `runDirectory` may be
// written by this process, is not in the system tree (/usr) and is not an
// installed prefix's bin.
bool IsPortableCopy(const std::string& runDirectory);

// The directory that holds gcsz.ini (and the session file), without a
// trailing '/':
// - `runDirectory` for a portable copy (IsPortableCopy): a packaged or
//   installed copy never writes beside its executable, even when run by root;
// - otherwise ConfigSettingsDirectory(env), created with mode 0700 (missing
//   parents too) when it does not exist yet, if it is then writable;
// - otherwise `runDirectory` after all: a file beside the program is still
//   read, and writes fail silently.
std::string ChooseSettingsDirectory(const std::string& runDirectory,
                                    const SettingsEnvironment& env);

// The directory that holds history.json, given the settings directory that
// ChooseSettingsDirectory chose: the program's own for a portable copy that
// keeps its settings there; otherwise StateDirectory(env), made like the
// configuration directory; otherwise `settingsDirectory`.
std::string ChooseHistoryDirectory(const std::string& runDirectory,
                                   const std::string& settingsDirectory,
                                   const SettingsEnvironment& env);

}  // namespace orvane
