#pragma once
// The desktop's secret store (the Secret Service on the session bus, through
// qtkeychain), for the one secret the program keeps: the listener's session.
//
// Nothing here waits on the thread: each call is a coroutine that resumes
// when the store has answered. A store may take as long as it likes (a
// locked keyring waits for the user to answer its prompt): callers run these
// in jobs of their own, never in a handler the window waits for. A job that
// is called off leaves its request to the store; the request object lives
// until the store has answered, whatever became of its caller.

#include <optional>
#include <string>

#include "platform/async/task.h"

namespace orvane {

// The most the store may hold for us: a session is far smaller.
inline constexpr std::size_t kSecretMaxBytes = 16 * 1024;

// A Secret Service is registered on the session bus now.
Task<bool> SecretStoreAvailable();

enum class SecretResult {
  Done,      // written, read, or deleted (or there was nothing to delete)
  Missing,   // a read found no such secret
  Refused,   // the store said no (the user cancelled its prompt, access denied)
  Failed,    // no store, or no answer it could give
};

Task<SecretResult> WriteSecret(std::string key, std::string value);
// The secret when the result is Done.
struct SecretRead {
  SecretResult result = SecretResult::Failed;
  std::string value;
};
Task<SecretRead> ReadSecret(std::string key);
Task<SecretResult> DeleteSecret(std::string key);

}  // namespace orvane
