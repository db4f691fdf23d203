#include "app/keyboard.h"

#include <utility>

#include "app/listener_actions.h"
#include "app/playback_controls.h"
#include "core/window_metrics.h"
#include "lyrics/lyric_settings.h"
#include "platform/net/transfer_wait.h"
#include "platform/toolkit/qt_key_filter.h"

namespace orvane {

void RunKeyCommand(Context& ctx, KeyCommand command) {
  ActionScope action(kActionBudgetMs);  // one user action, as a click is
  switch (command) {
    case KeyCommand::PauseOrContinue:
      PauseOrContinue(ctx);
      break;
    case KeyCommand::NextSong:
      OnNextSongClicked(ctx);
      break;
    case KeyCommand::ToggleLyrics:
      ToggleOverlay(ctx);
      break;
    case KeyCommand::CopySongInfo:
      OnTitlePressed(ctx);
      break;
    case KeyCommand::Heart:
      ToggleHeart(ctx);
      break;
    case KeyCommand::NeverAgain:
      NeverAgain(ctx);
      break;
  }
}

void BindKeys(Context& ctx, QtKeyFilter& keys) {
  const std::pair<QKeyCombination, KeyCommand> table[] = {
      {QKeyCombination(Qt::Key_Space), KeyCommand::PauseOrContinue},
      {QKeyCombination(Qt::Key_MediaTogglePlayPause), KeyCommand::PauseOrContinue},
      {QKeyCombination(Qt::Key_Right), KeyCommand::NextSong},
      {QKeyCombination(Qt::Key_N), KeyCommand::NextSong},
      {QKeyCombination(Qt::Key_MediaNext), KeyCommand::NextSong},
      {QKeyCombination(Qt::Key_L), KeyCommand::ToggleLyrics},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_C), KeyCommand::CopySongInfo},
      {QKeyCombination(Qt::Key_F), KeyCommand::Heart},
      {QKeyCombination(Qt::Key_D), KeyCommand::NeverAgain},
  };
  for (const auto& [key, command] : table)
    keys.Bind(key, [&ctx, command = command] { RunKeyCommand(ctx, command); });
}

}  // namespace orvane
