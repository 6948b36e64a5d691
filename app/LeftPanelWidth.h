#pragma once
// The width of the main window's left panel: 295 pixels in a window of at most 740 pixels
// (room for the scroll bar of its tabs' pages), 275 otherwise, and in either case at least what
// the tabs' captions need in the language in use, so that no tab is cut.

#include <cstdint>

class QTabWidget;
class QWidget;

namespace plakora {

int32_t LeftPanelWidth(const QTabWidget& Tabs, int32_t FrameHeight);
// Gives Panel that width; true when it changed.
bool FitLeftPanelWidth(QWidget& Panel, const QTabWidget& Tabs, int32_t FrameHeight);

} // namespace plakora
