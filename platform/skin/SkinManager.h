// The program's skins. A skin is a file "<name>.skin" of the skins folder: an ini file whose
// section [Skin] names the skin ("Name", else the file name), the Qt style it uses ("Style",
// Fusion unless another is installed) and the colours of the palette roles ("Window",
// "WindowText", "Base", "Text", "Button", "ButtonText", "Highlight", ... as #rrggbb), with an
// optional style sheet file ("StyleSheet", beside the skin). The hue offset (0..360 degrees)
// and the saturation (-100..100; lower is greyer, "Office 2007" uses -120) shift every colour
// of the palette in HSV. The manager applies the result to the whole application only when
// it is told to (the program does; tests look at the palette).
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace plakora {

struct TSkin
{
    QString Name;
    QString File;
    QString Style;
    QPalette Palette;
    QString StyleSheet;
};

class TSkinManager
{
public:
    TSkinManager();

    // Lists the skins of a folder, by name; the current skin is kept when it is still there.
    void SetSkinDirectory(const QString& Folder);
    const QString& SkinDirectory() const { return FFolder; }
    QStringList SkinNames() const;
    int32_t IndexOfSkin(const QString& Name) const;

    // The current skin (empty: none, the application's own look). A name that is not listed
    // leaves the current skin.
    QString SkinName() const { return FCurrent < 0 ? QString() : FSkins[size_t(FCurrent)].Name; }
    bool SetSkinName(const QString& Name);
    // Whether the look comes from a skin file (the start dialog picks a skin when not).
    bool SkinIsPacked() const { return FCurrent >= 0; }
    // True while a skin is being put on (the track bars do not write back meanwhile).
    bool SkinChanging() const { return FChanging; }

    int32_t HueOffset() const { return FHue; }
    void SetHueOffset(int32_t Degrees);
    int32_t Saturation() const { return FSaturation; }
    void SetSaturation(int32_t Value);
    // Hue and saturation without putting the look on again (done at start before a skin).
    void SetHueAndSaturationQuietly(int32_t Degrees, int32_t Saturation);

    bool Active() const { return FActive; }
    void SetActive(bool Value);

    // The current look: the skin's palette shifted by hue and saturation.
    QPalette Palette() const;
    // The plain background colour of the skin's windows.
    QColor BackgroundColor() const { return Palette().color(QPalette::Window); }

    // Puts the look on the application (style, palette, style sheet) whenever it changes.
    void SetApplyToApplication(bool Value);
    // Runs after every change of the look.
    std::function<void()> OnChanged;

    // One colour shifted: the hue turned by Degrees, the saturation scaled towards grey
    // (Saturation < 0) or towards full (Saturation > 0); value and alpha kept.
    static QColor ShiftColor(const QColor& Color, int32_t Degrees, int32_t Saturation);
    static QPalette ShiftPalette(const QPalette& Palette, int32_t Degrees, int32_t Saturation);
    // Reads a skin file; false when it is no skin.
    static bool ReadSkin(const QString& File, TSkin& Skin);

private:
    void Changed();

    QString FFolder;
    std::vector<TSkin> FSkins;
    int32_t FCurrent = -1;
    int32_t FHue = 0;
    int32_t FSaturation = 0;
    bool FActive = true;
    bool FChanging = false;
    bool FApply = false;
};

} // namespace plakora
