// The Qt style the skins put on, and the colour rules that keep texts and states readable on
// every skin's palette. The style is the skin's base style (Fusion) with two rules of its own:
// a checked button looks checked whatever the palette, its panel tinted with the palette's
// highlight (the base style's own checked look is a slightly darker button colour, which on
// the dark skins' dark buttons cannot be told from the unchecked one); and the tool bar's
// overflow arrow is drawn in the palette's text colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QProxyStyle>
#include <QString>

class QPalette;

namespace plakora {

// The installed style a skin's "Style" names (compared without case); Fusion when it names
// none that is installed.
QString SkinBaseStyle(const QString& Name);

class TSkinStyle : public QProxyStyle
{
public:
    // A base style that is not installed gives Fusion.
    explicit TSkinStyle(const QString& BaseStyle);
    // The name of the base style (its key in QStyleFactory).
    const QString& BaseName() const { return FBaseName; }

    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget = nullptr) const override;
    // The tool bar's overflow arrows are drawn in the text colour of the palette in use when
    // they are painted: the base style's dark arrows vanish on a dark skin.
    QIcon standardIcon(StandardPixmap Icon, const QStyleOption* Option = nullptr,
                       const QWidget* Widget = nullptr) const override;
    // An overflow button made under another style takes this style's arrow.
    void polish(QWidget* Widget) override;
    using QProxyStyle::polish;

private:
    QString FBaseName;
};

// The colour a checked button's panel is tinted with on a palette: its highlight, partly
// transparent, or the button's text colour where the highlight hardly stands apart from the
// button (a skin turned grey).
QColor CheckedTint(const QPalette& Palette);

// The contrast ratio of two colours, 1 .. 21, from their relative luminances (sRGB).
double ContrastRatio(const QColor& A, const QColor& B);
// Preferred when it reads on Background with at least MinRatio; else Fallback when that reads
// better; else black or white, whichever reads better.
QColor ReadableTextColor(const QColor& Preferred, const QColor& Background, const QColor& Fallback,
                         double MinRatio = 4.5);

} // namespace plakora
