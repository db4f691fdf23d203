#pragma once
// The main window's keys. Each does what a click does:
//   Space         pause or continue (the button that shows acts)
//   Right, N      the next song (下一曲)
//   L             show or hide the desktop lyrics (歌词显示)
//   Ctrl+C        copy the song's title and artist (a press on 标签1)
//   F             heart the song, or take the heart back
//   D             never play the song again
// A picture button that has the focus (Tab) takes Space and Enter itself.

#include "core/context.h"

namespace orvane {

class QtKeyFilter;

enum class KeyCommand { PauseOrContinue, NextSong, ToggleLyrics, CopySongInfo, Heart, NeverAgain };

void RunKeyCommand(Context& ctx, KeyCommand command);

// Binds the keys above on the main window's key filter.
void BindKeys(Context& ctx, QtKeyFilter& keys);

}  // namespace orvane
