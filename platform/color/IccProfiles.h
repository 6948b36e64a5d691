// ICC colour profiles of this system: the folders they live in, a list of the installed ones
// with their colour space and device class, profile bytes read safely from a path that came
// from a document, and stored Windows profile paths mapped onto this system's folders.
// Colour transforms themselves are made by their users with Little CMS.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace plakora {

// The largest profile file that is read: real profiles stay far below it.
inline constexpr int64_t MaxIccProfileSize = int64_t(32) << 20;
// How deep the folder scan descends below each profile folder.
inline constexpr int32_t MaxIccFolderDepth = 8;

// The folders searched for profiles, in this order: /usr/share/color/icc (with its subfolders)
// and the user's $XDG_DATA_HOME/icc. Tests and hosts may replace the list; an empty list
// restores the default.
QStringList IccProfileFolders();
void SetIccProfileFolders(const QStringList& Folders);

struct TIccProfileInfo
{
    QString Path;
    QString Description;      // the profile's own description, else its file name
    uint32_t ColorSpace = 0;  // the header's colour-space signature ('RGB ', 'CMYK', ...)
    uint32_t DeviceClass = 0; // the header's device class ('mntr', 'prtr', 'scnr', ...)
};

// Colour-space signatures of the header.
inline constexpr uint32_t IccSpaceRgb = 0x52474220u;  // 'RGB '
inline constexpr uint32_t IccSpaceCmyk = 0x434D594Bu; // 'CMYK'
inline constexpr uint32_t IccSpaceGray = 0x47524159u; // 'GRAY'

// Every readable profile (".icc" or ".icm", any letter case) in the folders, sorted by path;
// with ColorSpace non-zero only the profiles of that colour space.
std::vector<TIccProfileInfo> ListIccProfiles(uint32_t ColorSpace = 0);

// The bytes of the profile at Path: opened read-only without blocking, accepted only when it
// is a regular file of at most MaxIccProfileSize bytes. nullopt and the reason in *Error
// otherwise.
std::optional<QByteArray> ReadIccProfileFile(const QString& Path, QString* Error = nullptr);

// The file a stored profile path stands for: the path itself when something exists there;
// otherwise (a path of another system, such as "C:\Windows\System32\spool\drivers\color\x.icc")
// the first file of that name, letters compared without case, in the profile folders. Empty
// when there is none.
QString ResolveIccProfilePath(const QString& Stored);

} // namespace plakora
