/*
 * Wraps an installed Qt style, tints checked buttons over the panel the base style drew, and
 * replaces the overflow arrows of tool bars with painted chevrons. The tint comes from the palette
 * in the style option and the chevron colour from the application palette at paint time, so
 * neither is stored. Separate helpers measure the contrast of two colours by luminance and choose
 * a text colour that can be read on a background.
 */
#include "SkinStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygonF>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Undoes the sRGB curve for a channel of 0 to 255, giving 0 to 1. The dark end is a straight line:
// 10 / 255 = 0.039 is divided, 11 / 255 = 0.043 takes the power.
double Linear(int Channel)
{
    const double c = Channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& C)
{
    const QColor rgb = C.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

// The overflow chevron ("»", or its turn downwards), painted when shown in the button text
// colour of the palette then in use, so that a later skin's palette is followed too.
class TChevronIconEngine : public QIconEngine
{
public:
    explicit TChevronIconEngine(bool Horizontal) : FHorizontal(Horizontal) {}
    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State) override
    {
        const QPalette palette = QGuiApplication::palette();
        QColor colour = palette.color(
            Mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        const double size = std::min(Rect.width(), Rect.height());
        const QPointF centre = QRectF(Rect).center();
        Painter->save();
        Painter->setRenderHint(QPainter::Antialiasing, true);
        Painter->setPen(
            QPen(colour, std::max(1.0, size / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        Painter->setBrush(Qt::NoBrush);
        // All measures scale with the shorter side. At 24 pixels the pen is 3 wide, arm is 5.28
        // and the two chevrons sit about 4.75 either side of the centre.
        const double arm = size * 0.22;
        for (const double offset : {-arm * 0.9, arm * 0.9}) {
            QPolygonF chevron;
            if (FHorizontal)
                chevron << QPointF(centre.x() + offset - arm / 2, centre.y() - arm)
                        << QPointF(centre.x() + offset + arm / 2, centre.y())
                        << QPointF(centre.x() + offset - arm / 2, centre.y() + arm);
            else
                chevron << QPointF(centre.x() - arm, centre.y() + offset - arm / 2)
                        << QPointF(centre.x(), centre.y() + offset + arm / 2)
                        << QPointF(centre.x() + arm, centre.y() + offset - arm / 2);
            Painter->drawPolyline(chevron);
        }
        Painter->restore();
    }
    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        QPixmap p(Size);
        // A new pixmap has undefined content, so it is cleared before the strokes go on.
        p.fill(Qt::transparent);
        QPainter painter(&p);
        paint(&painter, QRect(QPoint(0, 0), Size), Mode, State);
        return p;
    }
    QIconEngine* clone() const override { return new TChevronIconEngine(FHorizontal); }

private:
    bool FHorizontal;
};

} // namespace

// Returns the factory's own spelling, so "fusion" becomes "Fusion", and falls back to Fusion for a
// style that is not installed. TSkinManager::Changed compares this result with BaseName, so both
// must come from here.
QString SkinBaseStyle(const QString& Name)
{
    for (const QString& key : QStyleFactory::keys())
        if (key.compare(Name, Qt::CaseInsensitive) == 0) return key;
    return QStringLiteral("Fusion");
}

TSkinStyle::TSkinStyle(const QString& BaseStyle)
    : QProxyStyle(SkinBaseStyle(BaseStyle)), FBaseName(SkinBaseStyle(BaseStyle))
{
}

void TSkinStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option,
                               QPainter* Painter, const QWidget* Widget) const
{
    // The base panel comes first; drawn later it would cover the tint.
    QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
    // Tool buttons draw their panel through the command button's, so this covers both.
    if (Element != PE_PanelButtonCommand || !Option || !Painter || !(Option->state & State_On))
        return;
    const QColor tint = CheckedTint(Option->palette);
    QColor edge = tint;
    edge.setAlpha(230);
    Painter->save();
    Painter->setRenderHint(QPainter::Antialiasing, true);
    Painter->setPen(QPen(edge, 1));
    Painter->setBrush(tint);
    // The inset of 1.5 puts the centre of the 1 wide pen on pixel centres, which keeps the edge
    // sharp under antialiasing.
    Painter->drawRoundedRect(QRectF(Option->rect).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    Painter->restore();
}

QIcon TSkinStyle::standardIcon(StandardPixmap Icon, const QStyleOption* Option,
                               const QWidget* Widget) const
{
    // The QIcon takes ownership of the engine.
    if (Icon == SP_ToolBarHorizontalExtensionButton) return QIcon(new TChevronIconEngine(true));
    if (Icon == SP_ToolBarVerticalExtensionButton) return QIcon(new TChevronIconEngine(false));
    return QProxyStyle::standardIcon(Icon, Option, Widget);
}

void TSkinStyle::polish(QWidget* Widget)
{
    QProxyStyle::polish(Widget);
    auto* button = qobject_cast<QToolButton*>(Widget);
    // This is the object name Qt gives the overflow button of a tool bar; other widgets get only
    // the base style's polish.
    if (!button || button->objectName() != QLatin1String("qt_toolbar_ext_button")) return;
    const auto* bar = qobject_cast<const QToolBar*>(button->parentWidget());
    // Without a tool bar as parent the horizontal chevron is used.
    const bool vertical = bar && bar->orientation() == Qt::Vertical;
    button->setIcon(standardIcon(vertical ? SP_ToolBarVerticalExtensionButton
                                          : SP_ToolBarHorizontalExtensionButton,
                                 nullptr, button));
}

QColor CheckedTint(const QPalette& Palette)
{
    // The highlight over the button, unless the two are nearly alike (a skin turned grey):
    // then the button's text colour, which always stands apart from the button.
    const QColor button = Palette.color(QPalette::Active, QPalette::Button).toRgb();
    // Blends C over the button as the painter will and returns the largest change in a channel. On
    // a button of 200 at alpha 120, a highlight of 0 shows as 105, a change of 95; one of 150
    // shows as 176, a change of 24, which is under the limit of 40.
    const auto over = [&button](const QColor& C, int Alpha) {
        const QColor c = C.toRgb();
        const auto mix = [Alpha](int Under, int Over) {
            return (Under * (255 - Alpha) + Over * Alpha) / 255;
        };
        const QColor shown(mix(button.red(), c.red()), mix(button.green(), c.green()),
                           mix(button.blue(), c.blue()));
        return std::max({std::abs(shown.red() - button.red()),
                         std::abs(shown.green() - button.green()),
                         std::abs(shown.blue() - button.blue())});
    };
    constexpr int alpha = 120;
    QColor c = Palette.color(QPalette::Active, QPalette::Highlight);
    if (over(c, alpha) < 40) c = Palette.color(QPalette::Active, QPalette::ButtonText);
    // The result is translucent and meant to be painted over the button, not used as a plain
    // colour.
    c.setAlpha(alpha);
    return c;
}

// Runs from 1 for equal luminance to 1.05 / 0.05 = 21 for black and white, in either order of
// arguments. The 0.05 also keeps black from causing a division by zero.
double ContrastRatio(const QColor& A, const QColor& B)
{
    const double a = Luminance(A), b = Luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableTextColor(const QColor& Preferred, const QColor& Background, const QColor& Fallback,
                         double MinRatio)
{
    const double preferred = ContrastRatio(Preferred, Background);
    if (preferred >= MinRatio) return Preferred;
    const double fallback = ContrastRatio(Fallback, Background);
    if (fallback >= MinRatio && fallback > preferred) return Fallback;
    const QColor black(Qt::black), white(Qt::white);
    // The better of black and white reaches at least the square root of 21, about 4.58, on an
    // opaque background. A MinRatio above that may therefore not be met.
    return ContrastRatio(black, Background) >= ContrastRatio(white, Background) ? black : white;
}

} // namespace plakora
