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
void ShowVolumeTip(Ui& ui);

// volume-slider position changed: the player's volume and the tip follow the slider.
void OnSliderMoved(Context& ctx);

void BindWindowBehaviours(Context& ctx);

}  // namespace orvane
