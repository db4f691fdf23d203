#pragma once
// Edge docking, the settings panel button and the volume pop-up.

#include "core/context.h"
#include "core/window_metrics.h"
#include "platform/desktop/desktop.h"
#include "platform/toolkit/ui.h"

namespace orvane {

// Applies the docking rules once to the main window. Every rule reads the
// window, the screen and the pointer anew, so it sees the moves of the rules
// before it. Allocates nothing: it runs ten times a second.
void DockAtScreenEdge(Ui& ui, const Screen& screen);

// "音量：" followed by the slider position, into the tip line.
// "音量：" and the slider's position (or 静音 while muted) in the tip label.
void ShowVolumeTip(Context& ctx);

// volume-slider position changed: the player's volume and the tip follow the slider.
// settings, volume, the slider's steps and release, the tip timer's tick.
void OnSettingsClicked(Context& ctx);
void OnVolumeClicked(Context& ctx);
void OnSliderMoved(Context& ctx);
void OnSliderReleased(Context& ctx);
void OnTipTimer(Context& ctx);

}  // namespace orvane
