#pragma once
// The listener's actions: heart, never again, sign in and out. Plain
// functions over the handler context, so keys, the tray, the window's menu
// and the driver all reach the same code.

#include <string>
#include <string_view>

#include "core/context.h"

namespace orvane {

// The two channels only a signed-in listener may choose, after the 29.
struct ListenerChannel {
  const char* text;
  const char* id;
};
inline constexpr ListenerChannel kListenerChannels[] = {{"红心兆赫", "-3"}, {"私人兆赫", "0"}};

// Reads the kept session and history from `settingsDirectory`, before the
// first request goes out.
void LoadListener(ProgramState& state, const std::string& settingsDirectory);

// F: heart the song now on, or take the heart back. Signed in the service is
// told (r or u) and the heart changes only when it took the report; signed
// out the heart is kept in the history alone ("本地收藏").
void ToggleHeart(Context& ctx);
// D: never again. Signed in the service is told (b) and its answer's song
// plays; signed out the sid is skipped locally from now on.
void NeverAgain(Context& ctx);

// Sign-in: true when a session was found and kept.
bool SignInFromFirefox(Context& ctx);
bool SignInWithCookieText(Context& ctx, std::string_view text);
// Forgets the session everywhere; a listener's channel goes back to the start channel.
void SignOut(Context& ctx);

// "已登录：<user id>" or "未登录".
std::string SignedInText(const ProgramState& state);

// The channel chooser's item `index` past the 29 channels' list, while signed in.
const ListenerChannel* ListenerChannelAt(const ProgramState& state, int index);

}  // namespace orvane
