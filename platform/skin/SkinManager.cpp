/*
 * Reads skin files into a list sorted by name, tints the current skin's palette by hue and
 * saturation, and puts the result on the application. The current skin is an index into the list,
 * -1 for none, so it has to be looked up again whenever the list is rebuilt. The setters that
 * alter the look store their value and go through Changed, which applies the look if that is
 * switched on and then runs OnChanged.
 */
#include "SkinManager.h"

#include "SkinStyle.h"

#include "platform/ini/IniFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <array>

namespace plakora {

namespace {

struct TRoleName
{
    const char* Name;
    QPalette::ColorRole Role;
};

// The names double as the ini keys. Keep the array size equal to the number of entries: a larger
// size compiles but leaves entries with a null Name.
constexpr std::array<TRoleName, 19> Roles = {{
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"BrightText", QPalette::BrightText},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
    {"PlaceholderText", QPalette::PlaceholderText},
    {"Link", QPalette::Link},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Mid", QPalette::Mid},
    {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},
}};

// Style sheets bigger than this are not read.
constexpr qint64 MaxStyleSheetSize = 256 * 1024;

} // namespace

TSkinManager::TSkinManager() = default;

// Skin is untouched when the file is missing, too big or has no [Skin] section. An ini error later
// on can leave it partly filled, so use it only when the result is true.
bool TSkinManager::ReadSkin(const QString& File, TSkin& Skin)
{
    const QFileInfo info(File);
    if (!info.isFile() || info.size() > 64 * 1024) return false;
    try {
        const TIniFile ini(File);
        const QString s = QStringLiteral("Skin");
        if (!ini.SectionExists(s)) return false;
        Skin = TSkin();
        Skin.File = info.absoluteFilePath();
        Skin.Name = ini.ReadString(s, QStringLiteral("Name"), info.completeBaseName()).trimmed();
        if (Skin.Name.isEmpty()) Skin.Name = info.completeBaseName();
        Skin.Style = ini.ReadString(s, QStringLiteral("Style"), QStringLiteral("Fusion"));
        // The base colours give the others their defaults, as Qt derives them.
        const QColor button(ini.ReadString(s, QStringLiteral("Button"), QStringLiteral("#efefef")));
        const QColor window(ini.ReadString(s, QStringLiteral("Window"), button.name()));
        Skin.Palette = QPalette(button.isValid() ? button : QColor(0xEF, 0xEF, 0xEF),
                                window.isValid() ? window : QColor(0xEF, 0xEF, 0xEF));
        // Runs after the palette is derived, so a colour given in the file replaces the derived
        // one in all groups, while a missing or unreadable one keeps it.
        for (const TRoleName& r : Roles) {
            const QColor c(ini.ReadString(s, QString::fromLatin1(r.Name), QString()));
            if (c.isValid()) Skin.Palette.setColor(QPalette::All, r.Role, c);
        }
        // Must follow the loop above, which writes the Disabled group too and would overwrite
        // these three roles.
        const QColor disabled(ini.ReadString(s, QStringLiteral("DisabledText"), QString()));
        if (disabled.isValid()) {
            for (QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                Skin.Palette.setColor(QPalette::Disabled, role, disabled);
        }
        const QString sheet = ini.ReadString(s, QStringLiteral("StyleSheet"), QString()).trimmed();
        // Only a file beside the skin: a name with a folder part is not followed.
        if (!sheet.isEmpty() && !sheet.contains(u'/') && !sheet.contains(u'\\')) {
            // A sheet that is missing, too big or cannot be opened leaves StyleSheet empty; the
            // skin itself still counts as read.
            QFile f(info.absoluteDir().filePath(sheet));
            if (QFileInfo(f).isFile() && f.size() <= MaxStyleSheetSize &&
                f.open(QIODevice::ReadOnly))
                Skin.StyleSheet = QString::fromUtf8(f.read(MaxStyleSheetSize));
        }
        return true;
    } catch (const EIniError&) {
        return false;
    }
}

void TSkinManager::SetSkinDirectory(const QString& Folder)
{
    // Taken by name before the list is cleared, because the index means nothing in the new list.
    const QString current = SkinName();
    FFolder = Folder;
    FSkins.clear();
    FCurrent = -1;
    const QFileInfoList files =
        QDir(Folder).entryInfoList({QStringLiteral("*.skin")}, QDir::Files | QDir::Readable);
    for (const QFileInfo& f : files) {
        TSkin skin;
        // Names are unique without regard to case; of two files with the same name the first one
        // listed stays.
        if (ReadSkin(f.absoluteFilePath(), skin) && IndexOfSkin(skin.Name) < 0)
            FSkins.push_back(std::move(skin));
    }
    std::sort(FSkins.begin(), FSkins.end(), [](const TSkin& a, const TSkin& b) {
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });
    // Only now, after sorting, is the index final. It becomes -1 when the former skin is gone.
    FCurrent = IndexOfSkin(current);
}

QStringList TSkinManager::SkinNames() const
{
    QStringList names;
    for (const TSkin& s : FSkins)
        names << s.Name;
    return names;
}

int32_t TSkinManager::IndexOfSkin(const QString& Name) const
{
    for (size_t i = 0; i < FSkins.size(); ++i)
        if (FSkins[i].Name.compare(Name, Qt::CaseInsensitive) == 0) return int32_t(i);
    return -1;
}

bool TSkinManager::SetSkinName(const QString& Name)
{
    const int32_t index = IndexOfSkin(Name);
    if (index < 0) return false;
    // Stays set through Changed, so an OnChanged handler sees SkinChanging() as true while a skin
    // is put on.
    FChanging = true;
    FCurrent = index;
    Changed();
    FChanging = false;
    return true;
}

void TSkinManager::SetHueOffset(int32_t Degrees)
{
    FHue = Degrees;
    Changed();
}

void TSkinManager::SetSaturation(int32_t Value)
{
    FSaturation = Value;
    Changed();
}

// Palette() uses the new values at once, but the application gets them only with the next Changed,
// for instance from SetSkinName.
void TSkinManager::SetHueAndSaturationQuietly(int32_t Degrees, int32_t Saturation)
{
    FHue = Degrees;
    FSaturation = Saturation;
}

void TSkinManager::SetActive(bool Value)
{
    if (FActive == Value) return;
    FActive = Value;
    Changed();
}

void TSkinManager::SetApplyToApplication(bool Value)
{
    FApply = Value;
    // Switching on applies the current look right away; switching off leaves on the application
    // what is there.
    if (FApply) Changed();
}

QColor TSkinManager::ShiftColor(const QColor& Color, int32_t Degrees, int32_t Saturation)
{
    const QColor hsv = Color.toHsv();
    int h = hsv.hsvHue();
    int s = hsv.hsvSaturation();
    // A grey has no hue to turn.
    if (h >= 0) h = ((h + Degrees) % 360 + 360) % 360;
    // For s = 200, a Saturation of -50 gives 100 and +50 gives 200 + 55 * 50 / 100 = 227. At -120
    // the product is -40 and is cut to 0, a full grey; values over 100 act as 100.
    if (Saturation < 0)
        s = std::max(0, s * (100 + Saturation) / 100);
    else
        s = std::min(255, s + (255 - s) * std::min(Saturation, 100) / 100);
    QColor out = QColor::fromHsv(h, h < 0 ? 0 : s, hsv.value(), hsv.alpha());
    return out.toRgb();
}

QPalette TSkinManager::ShiftPalette(const QPalette& Palette, int32_t Degrees, int32_t Saturation)
{
    QPalette out = Palette;
    // Full turns count as no turn, and the palette then skips the way through HSV and its
    // rounding.
    if (Degrees % 360 == 0 && Saturation == 0) return out;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            if (role == QPalette::NoRole) continue;
            out.setColor(group, role, ShiftColor(Palette.color(group, role), Degrees, Saturation));
        }
    }
    return out;
}

QPalette TSkinManager::Palette() const
{
    // Without an active skin the look is the standard palette of the style in use, with no shift
    // applied.
    if (FCurrent < 0 || !FActive)
        return QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    return ShiftPalette(FSkins[size_t(FCurrent)].Palette, FHue, FSaturation);
}

void TSkinManager::Changed()
{
    if (FApply && qApp && FCurrent >= 0 && FActive) {
        const TSkin& skin = FSkins[size_t(FCurrent)];
        // The skin's style with the skins' own rules (SkinStyle.h), made again only when the
        // base style changes.
        const auto* current = dynamic_cast<const TSkinStyle*>(QApplication::style());
        // The style goes on before the palette, since changing the application style can reset the
        // palette. QApplication takes ownership of the new style.
        if (!current || current->BaseName() != SkinBaseStyle(skin.Style))
            QApplication::setStyle(new TSkinStyle(skin.Style));
        QApplication::setPalette(Palette());
        qApp->setStyleSheet(skin.StyleSheet);
    }
    if (OnChanged) OnChanged();
}

} // namespace plakora
