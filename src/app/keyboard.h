#pragma once
// The main window's keys. Each submits a command (app/commands.h), which does
// what a click does:
//   Space, Play/Pause key   pause a song that is on, else play
//   Right, N, Next key      the next song (next)
//   L                       show or hide the desktop lyrics (desktop-lyrics)
//   Ctrl+C                  copy the song's title and artist (a press on title)
//   F                       heart the song, or take the heart back
//   D                       never play the song again
//   Escape                  close the volume slider, the channel chooser and the
//                           settings panel (as a press on the window's background)
// A picture button that has the focus (Tab) takes Space and Enter itself.
// The Menu key and Shift+F10 open the window's right-click menu, as a right
// click does (app/listener_window).

namespace orvane {

class QtKeyFilter;
class CommandPath;

// Binds the keys above on the main window's key filter.
void BindKeys(CommandPath& commands, QtKeyFilter& keys);

}  // namespace orvane
