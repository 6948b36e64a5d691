#include "EffectServices.h"

#include <QColorDialog>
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
    const QColor c = QColorDialog::getColor(ColorToQColor(Color), Parent);
    if (!c.isValid()) return false;
    Color = QColorToColor(c);
    return true;
}

TEffectColorChooser SetEffectColorChooser(TEffectColorChooser Value)
{
    TEffectColorChooser old = std::move(Chooser());
    Chooser() = std::move(Value);
    return old;
}

QColor ColorToQColor(TColor Color)
{
    const uint32_t c = uint32_t(Color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& Color)
{
    return TColor(uint32_t(Color.red()) | (uint32_t(Color.green()) << 8) |
                  (uint32_t(Color.blue()) << 16));
}

TEffectColorButton::TEffectColorButton(QWidget* Parent) : QToolButton(Parent)
{
    setFixedSize(40, 22);
    setIconSize(QSize(30, 14));
    SetColor(clBlack);
    connect(this, &QToolButton::clicked, this, [this] { Choose(); });
}

void TEffectColorButton::SetColor(TColor Value)
{
    FColor = Value;
    QPixmap swatch(iconSize());
    swatch.fill(ColorToQColor(Value));
    QPainter p(&swatch);
    p.setPen(Qt::darkGray);
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(swatch));
}

void TEffectColorButton::Choose()
{
    TColor c = FColor;
    if (!ChooseEffectColor(this, c) || c == FColor) return;
    SetColor(c);
    if (OnChange) OnChange(this);
}

} // namespace plakora
