/*
 * Draws and measures a radio button and a check box whose captions wrap. Both classes forward
 * their size and paint overrides to shared helpers, each passing the style constants of its own
 * kind of indicator. The helpers agree on one layout: indicator at the left, the style's gap, then
 * the caption, with a small margin. HeightForWidth has to wrap the text as Paint does, or lines
 * would be cut off. Nothing is cached, so a new font, style or caption is picked up at the next
 * call.
 */
#include "WrapButton.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace plakora {

namespace {

constexpr int TextFlags = Qt::TextShowMnemonic | Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// What a radio button and a check box have in common: the indicator and its gap before the
// caption, from the style.
struct TParts
{
    // These are the style's keys, not pixel values: the helpers look them up at each call, so the
    // sizes follow a change of style.
    QStyle::PrimitiveElement Indicator;
    QStyle::PixelMetric Width;
    QStyle::PixelMetric Height;
    QStyle::PixelMetric Spacing;
};

const TParts RadioParts{QStyle::PE_IndicatorRadioButton, QStyle::PM_ExclusiveIndicatorWidth,
                        QStyle::PM_ExclusiveIndicatorHeight, QStyle::PM_RadioButtonLabelSpacing};
const TParts CheckParts{QStyle::PE_IndicatorCheckBox, QStyle::PM_IndicatorWidth,
                        QStyle::PM_IndicatorHeight, QStyle::PM_CheckBoxLabelSpacing};

int IndicatorSpace(const QAbstractButton& B, const TParts& P)
{
    return B.style()->pixelMetric(P.Width, nullptr, &B) +
           B.style()->pixelMetric(P.Spacing, nullptr, &B);
}

// Size of the caption wrapped to Width. The width is held to at least 1 for very narrow buttons,
// and the great height keeps the rectangle from limiting the lines.
QSize TextSize(const QAbstractButton& B, int Width)
{
    return B.fontMetrics()
        .boundingRect(QRect(0, 0, std::max(1, Width), 100000), TextFlags, B.text())
        .size();
}

// The caption on one line. With a 16 pixel indicator, a gap of 4 and a text of 100 x 15 this gives
// 122 x 18: the taller of text and indicator counts, plus 2.
QSize SizeHint(const QAbstractButton& B, const TParts& P)
{
    const QSize text = B.fontMetrics().size(Qt::TextShowMnemonic, B.text());
    const int h = std::max(text.height(), B.style()->pixelMetric(P.Height, nullptr, &B));
    return {IndicatorSpace(B, P) + text.width() + 2, h + 2};
}

QSize MinimumSizeHint(const QAbstractButton& B, const TParts& P)
{
    // The widest word.
    int word = 0;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString& w : B.text().split(space, Qt::SkipEmptyParts))
        word = std::max(word, B.fontMetrics().size(Qt::TextShowMnemonic, w).width());
    return {IndicatorSpace(B, P) + word + 2, SizeHint(B, P).height()};
}

// Measures one pixel narrower than the rectangle Paint draws in, so the painted caption needs no
// more lines than were counted here.
int HeightForWidth(const QAbstractButton& B, const TParts& P, int Width)
{
    const int text = TextSize(B, Width - IndicatorSpace(B, P) - 2).height();
    return std::max(text, B.style()->pixelMetric(P.Height, nullptr, &B)) + 2;
}

void Paint(QAbstractButton& B, const TParts& P)
{
    QPainter painter(&B);
    QStyleOptionButton opt;
    opt.initFrom(&B);
    opt.state |= B.isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (B.isDown()) opt.state |= QStyle::State_Sunken;
    const int iw = B.style()->pixelMetric(P.Width, nullptr, &B);
    const int ih = B.style()->pixelMetric(P.Height, nullptr, &B);
    const int lineHeight = B.fontMetrics().height();
    // The indicator beside the first line.
    opt.rect = QRect(0, 1 + std::max(0, (lineHeight - ih) / 2), iw, ih);
    B.style()->drawPrimitive(P.Indicator, &opt, &painter, &B);
    const QRect text(IndicatorSpace(B, P), 1, B.width() - IndicatorSpace(B, P) - 1, B.height() - 1);
    painter.setPen(B.palette().color(B.isEnabled() ? QPalette::Active : QPalette::Disabled,
                                     QPalette::WindowText));
    painter.drawText(text, TextFlags, B.text());
    if (B.hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(&B);
        // An empty caption has no width, so the focus frame then takes the whole text area.
        focus.rect = TextSize(B, text.width()).width() > 0
                         ? QRect(text.topLeft(), TextSize(B, text.width())).adjusted(-1, 0, 1, 0)
                         : text;
        B.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, &B);
    }
}

// Preferred lets a layout narrow the button below its one-line hint, down to the widest word, and
// the height then follows from the width.
void InitPolicy(QAbstractButton& B)
{
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    B.setSizePolicy(p);
}

} // namespace

TWrapRadioButton::TWrapRadioButton(const QString& Text, QWidget* Parent)
    : QRadioButton(Text, Parent)
{
    InitPolicy(*this);
}

QSize TWrapRadioButton::sizeHint() const
{
    return SizeHint(*this, RadioParts);
}

QSize TWrapRadioButton::minimumSizeHint() const
{
    return MinimumSizeHint(*this, RadioParts);
}

int TWrapRadioButton::heightForWidth(int Width) const
{
    return HeightForWidth(*this, RadioParts, Width);
}

void TWrapRadioButton::paintEvent(QPaintEvent*)
{
    Paint(*this, RadioParts);
}

TWrapCheckBox::TWrapCheckBox(const QString& Text, QWidget* Parent) : QCheckBox(Text, Parent)
{
    InitPolicy(*this);
}

QSize TWrapCheckBox::sizeHint() const
{
    return SizeHint(*this, CheckParts);
}

QSize TWrapCheckBox::minimumSizeHint() const
{
    return MinimumSizeHint(*this, CheckParts);
}

int TWrapCheckBox::heightForWidth(int Width) const
{
    return HeightForWidth(*this, CheckParts, Width);
}

void TWrapCheckBox::paintEvent(QPaintEvent*)
{
    Paint(*this, CheckParts);
}

} // namespace plakora
