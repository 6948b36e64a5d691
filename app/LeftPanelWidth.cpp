#include "LeftPanelWidth.h"

#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace plakora {

int32_t LeftPanelWidth(const QTabWidget& Tabs, int32_t FrameHeight)
{
    const int32_t base = FrameHeight <= 740 ? 295 : 275;
    // The tabs side by side, and the frame of the tab widget around them.
    const int32_t frame = 2 * Tabs.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &Tabs);
    const int32_t tabs = Tabs.tabBar()->sizeHint().width() + frame;
    return std::max(base, tabs);
}

bool FitLeftPanelWidth(QWidget& Panel, const QTabWidget& Tabs, int32_t FrameHeight)
{
    const int32_t width = LeftPanelWidth(Tabs, FrameHeight);
    if (Panel.width() == width && Panel.minimumWidth() == width) return false;
    Panel.setFixedWidth(width);
    return true;
}

} // namespace plakora
