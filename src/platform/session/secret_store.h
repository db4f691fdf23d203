#pragma once
// The desktop's secret store (the Secret Service on the session bus, through
// qtkeychain), for the one secret the program keeps: the listener's session.
// Used only when a Secret Service is running on the session bus now; none
// is started for it. Every call waits at most kSecretStoreWaitMs, keeping
// the event loop running meanwhile, and fails quietly.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr int kSecretStoreWaitMs = 5000;

// A Secret Service answers on the session bus.
bool SecretStoreAvailable();

bool WriteSecret(std::string_view key, std::string_view value);
// nullopt when there is no such secret or the store did not answer.
std::optional<std::string> ReadSecret(std::string_view key);
// True when the secret is gone (or never was).
bool DeleteSecret(std::string_view key);

}  // namespace orvane
