#pragma once
// Where the listener's session is kept between runs, in one place: the
// desktop's secret store (the Secret Service) where one runs, else the 0600
// file `session` in the settings directory. Never gcsz.ini.
//
// Nothing here makes the window wait. The session is read at start in a
// job of its own: a locked keyring costs the window nothing, and the radio
// state says signed in when the answer comes. It is written when its dbcl2
// changes (a sign-in, a new session from the service); the other cookies the
// service refreshes are written at most once a minute, and when the program
// ends. Sign-out removes it from every place; when the store cannot be
// reached in time, a small marker file makes the next start remove it first.

#include <memory>
#include <string>

#include "core/context.h"
#include "platform/async/job.h"

class QTimer;

namespace orvane {

inline constexpr char kSessionForgetMarker[] = "session-forget";

class SessionKeeper {
 public:
  // `directory`: the settings directory ("" keeps the session in memory only).
  // `useSecretStore`: ask the session bus for a Secret Service (tests may say no).
  SessionKeeper(ProgramState& state, std::string directory, bool useSecretStore = true);
  ~SessionKeeper();
  SessionKeeper(const SessionKeeper&) = delete;
  SessionKeeper& operator=(const SessionKeeper&) = delete;

  // Reads the kept session: the file at once, the secret store in a job of
  // its own. Then follows the radio state's session changes.
  void Start();
  // The program ends: what waits for its minute is written now (the file at
  // once; the store's write is sent and left to it).
  void Flush();

  // For tests and the driver: the start's read has answered and no write
  // is under way (a refreshed cookie may still wait for its minute).
  bool settled() const;
  bool secretStore() const { return store_ == Store::Secret; }

 private:
  enum class Store { Unknown, Secret, File };
  void Changed();
  void WriteSoon();
  Task<void> Write();
  Task<void> ReadKept(bool forget);
  void SaveFile(const std::string& session);
  std::string FilePath() const;
  std::string MarkerPath() const;

  ProgramState& state_;
  std::string directory_;
  bool useSecretStore_;
  Store store_ = Store::Unknown;
  bool storeRefused_ = false;  // the user said no to the store: memory only, this run
  std::string kept_;           // what the store or the file holds, as far as we know
  bool reading_ = false;       // the start's read has not answered yet
  std::shared_ptr<Job> writer_;
  std::shared_ptr<Job> reader_;
  std::unique_ptr<QTimer> minute_;
  int follower_ = 0;
};

// dbcl2's value in a session text ("" if none).
std::string SessionDbcl2(const std::string& session);

}  // namespace orvane
