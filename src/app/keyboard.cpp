#include "app/keyboard.h"

#include <utility>

#include "app/commands.h"
#include "platform/toolkit/qt_key_filter.h"

namespace orvane {

void BindKeys(CommandPath& commands, QtKeyFilter& keys) {
  const std::pair<QKeyCombination, Command> table[] = {
      {QKeyCombination(Qt::Key_Space), Command::PlayPause},
      {QKeyCombination(Qt::Key_MediaTogglePlayPause), Command::PlayPause},
      {QKeyCombination(Qt::Key_Right), Command::Next},
      {QKeyCombination(Qt::Key_N), Command::Next},
      {QKeyCombination(Qt::Key_MediaNext), Command::Next},
      {QKeyCombination(Qt::Key_L), Command::ToggleLyrics},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_C), Command::CopySongInfo},
      {QKeyCombination(Qt::Key_F), Command::Heart},
      {QKeyCombination(Qt::Key_D), Command::NeverAgain},
      {QKeyCombination(Qt::Key_Escape), Command::ClosePopUps},
  };
  for (const auto& [key, command] : table)
    keys.Bind(key, [&commands, command = command] { commands.Submit(command); });
}

}  // namespace orvane
