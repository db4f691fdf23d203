#pragma once
// The handlers through which the user drives playback and picks a channel:
// pause, continue, next song, the channel chooser (channel and
// channel-chooser), the title label (copies title and artist), the cover
// (opens the album page) and the two presses that only tidy the window (lyric,
// player-area). Each also
// closes some of the pop-ups: the volume slider, the chooser, the settings panel.

#include "core/context.h"
#include "platform/async/task.h"

namespace orvane {

void OnPauseClicked(Context& ctx);
void OnContinueClicked(Context& ctx);
Task<void> OnNextSongClicked(Context& ctx);
Task<void> OnChannelSelected(Context& ctx);
void OnChannelLabelPressed(Context& ctx);
void OnTitlePressed(Context& ctx);
void OnTidyPressed(Context& ctx);  // lyric and player-area
void OnCoverPressed(Context& ctx);

// The pause and continue buttons and the playing indicator as the radio
// state has them: the window follows the state (the application calls this
// on every change of the play state).
void ShowPlaybackLook(Context& ctx);

}  // namespace orvane
