// What the effect editor and its inlays need of the program around them: translated texts, the
// information box, the skin's background colour, the texture folder, the image open dialog,
// the gallery and what saving a style needs, reached through TfrEffectHost so that the panels
// never reach into the main window. Also the
// one place where an inlay asks the user for a colour, and the small colour button built on it.
#pragma once

#include "panels/colour/ColorSelect.h"
#include "platform/gfx/Color32.h"

#include <QColor>
#include <QString>
#include <QToolButton>

#include <functional>

class QWidget;

namespace plakora {

class TfrEffectHost
{
public:
    virtual ~TfrEffectHost() = default;
    // The text of a translated constant ("Enabled", "Disabled", "efects"); null when the
    // language has none.
    virtual QString EffectLangConst(const QString& Name) const = 0;
    // An information box with a Yes button.
    virtual void EffectInformation(const QString& Text) = 0;
    // The colour the skin gives frame backgrounds; invalid for the style's own.
    virtual QColor EffectSkinBackColor() const = 0;
    // The program's "textures" folder, whose sub-folders are the texture categories.
    virtual QString EffectTexturesDir() const = 0;
    // The image open dialog; the chosen file, or empty when cancelled.
    virtual QString EffectOpenImageFile() = 0;

    // The gallery in a mode ("textury", "style"); the file chosen (the texture picture or the
    // style file), or empty when nothing was. Hosts without a gallery offer nothing.
    virtual QString EffectGallery(const QString& Mode);
    // The save dialog of a style ("pks") or Text FX ("tfx") file; empty when cancelled.
    virtual QString EffectSaveStyleFile(const QString& Suffix);
    // The picture an image shape's style preview shows; empty when there is none.
    virtual QString EffectFacePicture() const;
    // A failure the user should read.
    virtual void EffectError(const QString& Text);
    // A style or Text FX file is being written: true before, false after.
    virtual void EffectBusy(bool Busy);
};

// The translated constant Name through Host, else its English text.
QString EffectText(const TfrEffectHost* Host, const QString& Name);

// Asks the user for a colour through the program's colour dialog, starting at Color; true (and
// Color set) when the user confirmed. Every colour choice of the effect panels comes through
// here.
bool ChooseEffectColor(QWidget* Parent, TColor& Color);
// Answers ChooseEffectColor without a dialog (tests); an empty function removes it. Answers
// the previous handler.
using TEffectColorChooser = std::function<bool(TColor& Color)>;
TEffectColorChooser SetEffectColorChooser(TEffectColorChooser Chooser);

QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);

// The colour-select button of the effect panels: it chooses through ChooseEffectColor, and
// OnChange follows only a confirmed choice of a different colour, never SetColor.
class TEffectColorButton : public TsColorSelectEx
{
public:
    explicit TEffectColorButton(QWidget* Parent = nullptr);
    TColor Color() const { return ColorValue(); }
    void SetColor(TColor Value) { SetColorValue(Value); }
    std::function<void(TEffectColorButton*)> OnChange;
    void Click() override;
};

} // namespace plakora
