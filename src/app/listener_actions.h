#pragma once
// The listener's actions: heart, never again, sign in and out. Coroutines
// over the handler context, so keys, the tray, the window's menu and the
// driver all reach the same code through the command path.

#include <string>
#include <optional>
#include <string_view>

#include "core/channels.h"
#include "core/context.h"
#include "platform/formats/browser_import.h"
#include "platform/async/task.h"

namespace orvane {

// F: heart the song now on, or take the heart back. Signed in the service is
// told (r or u) and the heart changes only when it took the report; signed
// out the heart is kept in the history alone ("本地收藏"). The heart goes to
// the song that was on when it was asked for.
Task<void> ToggleHeart(Context& ctx);
// D: never again. Signed in the service is told (b) and its answer's song
// plays; signed out the sid is skipped locally from now on.
Task<void> NeverAgain(Context& ctx);

// Sign-in from the browsers the user keeps (or one of them): the session is
// looked for on a thread of its own, for at most 10 s; the result says
// where it came from, or where the import looked and why it found none.
Task<BrowserSession> SignInFromBrowser(Context& ctx, std::optional<BrowserKind> only = {});
// What the window says of an import's end.
std::string BrowserSignInText(const ProgramState& state, const BrowserSession& result);
// Sign-in with a pasted Cookie header: true when it held a session.
bool SignInWithCookieText(Context& ctx, std::string_view text);
// Forgets the session everywhere; a listener's channel goes back to the start channel.
Task<void> SignOut(Context& ctx);

// "已登录：<user id>" or "未登录".
std::string SignedInText(const ProgramState& state);

// The channel chooser's item `index` past the 29 channels' list, while signed in.
const ListenerChannel* ListenerChannelAt(const ProgramState& state, int index);

}  // namespace orvane
