/*
 * Holds the text shown for each icon-only button. ApplyControlLabels copies each entry onto its
 * widget as the accessible name, and as the tooltip only where the widget has none yet.
 */
#include "app/control_labels.h"

#include <QWidget>
#include <array>

#include "core/control_ids.h"
#include "platform/toolkit/qt_ui.h"

namespace orvane {
namespace {

constexpr std::array kLabels{
    ControlLabel{kPauseButton, "暂停"},        ControlLabel{kContinueButton, "继续播放"},
    ControlLabel{kNextButton, "下一曲"},       ControlLabel{kSimilarButton, "相似歌曲"},
    ControlLabel{kLyricsButton, "桌面歌词"},   ControlLabel{kVolumeButton, "音量"},
    ControlLabel{kSettingsButton, "歌词设置"},
};

}  // namespace

std::span<const ControlLabel> ControlLabels() {
  return kLabels;
}

void ApplyControlLabels(QtUi& ui) {
  for (const ControlLabel& label : kLabels) {
    QWidget* w = ui.widget(label.control);
    // A control that has no widget in this window is skipped.
    if (!w) continue;
    // The string_view is not null-terminated, so its size is passed explicitly.
    const QString text =
        QString::fromUtf8(label.text.data(), static_cast<qsizetype>(label.text.size()));
    // A hint the control already has says more (the lyrics button's: on or off).
    if (w->toolTip().isEmpty()) w->setToolTip(text);
    w->setAccessibleName(text);
  }
}

}  // namespace orvane
