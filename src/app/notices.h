#pragma once
// A small notice beside the main window for what a line of the tip label
// cannot hold (where a sign-in looked and why it found nothing). It opens
// and returns: no event loop of its own. One at a time: a newer notice
// replaces the text of one still open. Plain text only.

#include <string>

class QWidget;

namespace orvane {

void ShowNotice(QWidget* window, const std::string& text);

}  // namespace orvane
