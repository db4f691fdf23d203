#pragma once
// The main window's keys. Each submits a command (app/commands.h), which does
// what a click does:
//   Space, Play/Pause key   pause a song that is on, else play
//   Right, N, Next key      the next song (下一曲)
//   L                       show or hide the desktop lyrics (歌词显示)
//   Ctrl+C                  copy the song's title and artist (a press on 标签1)
// A picture button that has the focus (Tab) takes Space and Enter itself.

namespace orvane {

class QtKeyFilter;
class CommandPath;

// Binds the keys above on the main window's key filter.
void BindKeys(CommandPath& commands, QtKeyFilter& keys);

}  // namespace orvane
