#include "SkinStyle.h"

#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

double Linear(int Channel)
{
    const double c = Channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& C)
{
    const QColor rgb = C.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

} // namespace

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
    Painter->drawRoundedRect(QRectF(Option->rect).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    Painter->restore();
}

QColor CheckedTint(const QPalette& Palette)
{
    // The highlight over the button, unless the two are nearly alike (a skin turned grey):
    // then the button's text colour, which always stands apart from the button.
    const QColor button = Palette.color(QPalette::Active, QPalette::Button).toRgb();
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
    c.setAlpha(alpha);
    return c;
}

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
    return ContrastRatio(black, Background) >= ContrastRatio(white, Background) ? black : white;
}

} // namespace plakora
