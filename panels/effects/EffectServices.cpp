/*
 * Supplies the default answers for what the effect panels ask of the program, and the one route by
 * which they choose a colour. A click on the colour button goes to ChooseEffectColor, which asks
 * the installed chooser if there is one and the colour dialog otherwise. The chooser is a single
 * function shared by all callers, so whoever replaces it should later put back the one
 * SetEffectColorChooser returned.
 */
#include "EffectServices.h"

#include "panels/colour/ColorDialogEx.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace plakora {

namespace {

TEffectColorChooser& Chooser()
{
    static TEffectColorChooser chooser;
    return chooser;
}

} // namespace

QString TfrEffectHost::EffectGallery(const QString&)
{
    return {};
}

QString TfrEffectHost::EffectSaveStyleFile(const QString&)
{
    return {};
}

QString TfrEffectHost::EffectFacePicture() const
{
    return {};
}

void TfrEffectHost::EffectError(const QString& Text)
{
    EffectInformation(Text);
}

void TfrEffectHost::EffectBusy(bool) {}

QString EffectText(const TfrEffectHost* Host, const QString& Name)
{
    if (Host) {
        const QString t = Host->EffectLangConst(Name);
        // Only a null text falls back to English; an empty translation is used as it is. A name
        // missing from the table below gives a null string.
        if (!t.isNull()) return t;
    }
    static const QHash<QString, QString> english = {
        {QStringLiteral("Enabled"), QStringLiteral("Enabled")},
        {QStringLiteral("Disabled"), QStringLiteral("Disabled")},
        {QStringLiteral("efects"),
         QStringLiteral("Select an effect in the list of available effects first.")},
    };
    return english.value(Name);
}

bool ChooseEffectColor(QWidget* Parent, TColor& Color)
{
    if (Chooser()) return Chooser()(Color);
    return ChooseColorEx(Parent, Color, Color);
}

TEffectColorChooser SetEffectColorChooser(TEffectColorChooser Value)
{
    TEffectColorChooser old = std::move(Chooser());
    Chooser() = std::move(Value);
    return old;
}

QColor ColorToQColor(TColor Color)
{
    // The lowest byte is red: 0x0000FF is pure red, 0xFF0000 pure blue. The top byte is dropped.
    const uint32_t c = uint32_t(Color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& Color)
{
    return TColor(uint32_t(Color.red()) | (uint32_t(Color.green()) << 8) |
                  (uint32_t(Color.blue()) << 16));
}

TEffectColorButton::TEffectColorButton(QWidget* Parent) : TsColorSelectEx(Parent)
{
    setFixedSize(40, 22);
    SetImgWidth(30);
    SetImgHeight(14);
}

void TEffectColorButton::Click()
{
    TColor c = ColorValue();
    if (ChooseEffectColor(this, c) && c != ColorValue()) {
        SetColorValue(c);
        if (OnChange) OnChange(this);
    }
    // OnClick follows even a cancelled dialog, and comes after OnChange.
    if (OnClick) OnClick(this);
}

} // namespace plakora
