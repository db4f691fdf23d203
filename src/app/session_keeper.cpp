#include "app/session_keeper.h"

#include <QTimer>

#include "platform/formats/atomic_file.h"
#include "platform/formats/private_file.h"
#include "platform/formats/session_cookies.h"
#include "platform/session/secret_store.h"
#include "service/listener_requests.h"

namespace orvane {
namespace {

constexpr std::size_t kSessionFileMaxBytes = 4096;
constexpr int kRefreshWriteMs = 60 * 1000;

}  // namespace

std::string SessionDbcl2(const std::string& session) {
  const std::size_t at = session.find("dbcl2=");
  if (at == std::string::npos) return {};
  const std::size_t end = session.find(';', at);
  return session.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

SessionKeeper::SessionKeeper(ProgramState& state, std::string directory, bool useSecretStore)
    : state_(state),
      directory_(std::move(directory)),
      useSecretStore_(useSecretStore),
      minute_(std::make_unique<QTimer>()) {
  minute_->setSingleShot(true);
  QObject::connect(minute_.get(), &QTimer::timeout, [this] { WriteSoon(); });
}

SessionKeeper::~SessionKeeper() {
  if (follower_) state_.radio.Unfollow(follower_);
  if (writer_) writer_->Cancel();
  if (reader_) reader_->Cancel();
}

std::string SessionKeeper::FilePath() const {
  return directory_ + "/" + kSessionFileName;
}

std::string SessionKeeper::MarkerPath() const {
  return directory_ + "/" + kSessionForgetMarker;
}

void SessionKeeper::Start() {
  follower_ = state_.radio.Follow([this](unsigned changes) {
    if (changes & kSessionChanged) Changed();
  });
  if (directory_.empty()) return;
  // What a save killed in an earlier run left beside the files.
  RemoveStaleSaves(FilePath(), kPrivateFileMode);
  RemoveStaleSaves(MarkerPath(), kPrivateFileMode);
  std::string ignored;
  // A sign-out the store could not finish last time is finished first.
  const bool forget = ReadPrivateFile(MarkerPath(), 64, ignored);
  std::string kept;
  if (!forget) ReadPrivateFile(FilePath(), kSessionFileMaxBytes, kept);
  kept = SessionFromCookieText(kept);
  if (!kept.empty()) {
    kept_ = kept;
    KeepSession(state_, kept);
  }
  reading_ = true;
  reader_ = Spawn(ReadKept(forget));
}

Task<void> SessionKeeper::ReadKept(bool forget) {
  bool secret = false;
  if (useSecretStore_) secret = co_await SecretStoreAvailable();
  store_ = secret ? Store::Secret : Store::File;
  if (forget) {
    SecretResult deleted = SecretResult::Done;
    if (secret) deleted = co_await DeleteSecret(kSessionSecretKey);
    if (deleted != SecretResult::Done) {
      reading_ = false;
      co_return;  // still there: the marker stays for the next start
    }
    RemovePrivateFile(FilePath());
    RemovePrivateFile(MarkerPath());
  } else if (secret) {
    const SecretRead read = co_await ReadSecret(kSessionSecretKey);
    const std::string session =
        read.result == SecretResult::Done ? SessionFromCookieText(read.value) : std::string();
    // Signed in or out by the user meanwhile: that wins over what was kept.
    if (!session.empty() && state_.listener.session == kept_) {
      kept_ = session;
      KeepSession(state_, session);
    }
    if (read.result == SecretResult::Refused) storeRefused_ = true;
  }
  reading_ = false;
  // A session kept in the file before the store was there moves into it.
  Changed();
}

void SessionKeeper::Changed() {
  if (reading_ || directory_.empty()) return;
  const std::string& now = state_.listener.session;
  if (now == kept_) return;
  // A new session (or none) is kept at once; refreshed cookies of the same
  // session within the minute.
  if (now.empty() || SessionDbcl2(now) != SessionDbcl2(kept_)) {
    minute_->stop();
    WriteSoon();
  } else if (!minute_->isActive()) {
    minute_->start(kRefreshWriteMs);
  }
}

void SessionKeeper::WriteSoon() {
  if (writer_ && writer_->running()) return;  // the running write goes on to the newest
  writer_ = Spawn(Write());
}

Task<void> SessionKeeper::Write() {
  // One write at a time, each for the newest session, until what is kept is it.
  while (state_.listener.session != kept_) {
    const std::string target = state_.listener.session;
    if (target.empty()) {
      // Sign-out: the marker first, so a store that never answers is
      // finished at the next start.
      const bool marked = store_ == Store::Secret && WritePrivateFile(MarkerPath(), "1");
      RemovePrivateFile(FilePath());
      if (store_ == Store::Secret) {
        const SecretResult deleted = co_await DeleteSecret(kSessionSecretKey);
        if (deleted != SecretResult::Done) {
          kept_ = target;  // nothing more this run; the marker finishes it
          co_return;
        }
        if (marked) RemovePrivateFile(MarkerPath());
      }
      kept_ = target;
      continue;
    }
    if (store_ == Store::Secret && !storeRefused_) {
      const SecretResult result = co_await WriteSecret(kSessionSecretKey, target);
      if (result == SecretResult::Done) {
        RemovePrivateFile(FilePath());  // an older copy kept before the store was there
      } else if (result == SecretResult::Refused) {
        storeRefused_ = true;  // asked once: the user's no holds for this run
      }
      kept_ = target;
      continue;
    }
    if (store_ == Store::File) SaveFile(target);
    kept_ = target;
  }
}

void SessionKeeper::SaveFile(const std::string& session) {
  const WriteResult saved = WritePrivateFile(FilePath(), session);
  std::string& note = state_.listener.sessionNotSaved;
  const std::string now = saved ? "" : "登录信息未能保存：" + WriteErrorText(saved);
  if (note == now) return;
  note = now;
  // Said beside the sign-in state, which whoever shows it reads again.
  state_.radio.NoteSessionChanged();
}

void SessionKeeper::Flush() {
  minute_->stop();
  if (reading_ || state_.listener.session == kept_) return;
  if (store_ == Store::File || store_ == Store::Unknown) {
    const std::string& target = state_.listener.session;
    if (target.empty())
      RemovePrivateFile(FilePath());
    else
      SaveFile(target);
    kept_ = target;
    return;
  }
  WriteSoon();
}

bool SessionKeeper::settled() const {
  // A refreshed cookie waiting for its minute is settled: it is meant to wait.
  return !reading_ && !(writer_ && writer_->running());
}

}  // namespace orvane
