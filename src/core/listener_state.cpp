/*
 * Writes the listen history to its file, skipping when no path is set and keeping any failure's
 * text for the listener.
 */
#include "core/listener_state.h"

#include "platform/formats/atomic_file.h"

namespace orvane {

void SaveListenHistory(ListenerState& listener) {
  if (listener.historyPath.empty()) return;
  const WriteResult saved = SaveHistory(listener.historyPath, listener.history);
  listener.historyNotSaved = saved ? "" : "播放记录未能保存：" + WriteErrorText(saved);
}

}  // namespace orvane
