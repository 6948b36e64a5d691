#include "FrameColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace plakora {

namespace {

TFrameColorChooser& Chooser()
{
    static TFrameColorChooser chooser;
    return chooser;
}

} // namespace

QColor FrameColorToQColor(TColor Value)
{
    const auto v = uint32_t(Value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

TColor QColorToFrameColor(const QColor& Value)
{
    return TColor(uint32_t(Value.red()) | uint32_t(Value.green()) << 8 |
                  uint32_t(Value.blue()) << 16);
}

TFrameColorChooser SetFrameColorChooser(TFrameColorChooser Value)
{
    TFrameColorChooser old = std::move(Chooser());
    Chooser() = std::move(Value);
    return old;
}

bool ChooseFrameColor(QWidget* Parent, TColor Initial, TColor& Chosen)
{
    if (Chooser()) return Chooser()(Parent, Initial, Chosen);
    const QColor c = QColorDialog::getColor(FrameColorToQColor(Initial), Parent);
    if (!c.isValid()) return false;
    Chosen = QColorToFrameColor(c);
    return true;
}

TFrameColorButton::TFrameColorButton(QWidget* Parent) : QToolButton(Parent)
{
    setIconSize(QSize(40, 14));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    UpdateSwatch();
    connect(this, &QToolButton::clicked, this, [this] { Choose(); });
}

void TFrameColorButton::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    UpdateSwatch();
}

void TFrameColorButton::Choose()
{
    TColor chosen = FColor;
    if (!ChooseFrameColor(this, FColor, chosen)) return;
    FColor = chosen;
    UpdateSwatch();
    if (OnChange) OnChange(this);
}

void TFrameColorButton::UpdateSwatch()
{
    QPixmap swatch(iconSize());
    swatch.fill(FrameColorToQColor(FColor));
    QPainter p(&swatch);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(swatch));
    setToolTip(QStringLiteral("#%1").arg(QString::asprintf("%02X%02X%02X", uint32_t(FColor) & 0xFF,
                                                           (uint32_t(FColor) >> 8) & 0xFF,
                                                           (uint32_t(FColor) >> 16) & 0xFF)));
}

} // namespace plakora
