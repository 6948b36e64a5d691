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

// The folders searched for profiles (each with its subfolders), in this order: "color/icc"
// under every folder of $XDG_DATA_DIRS (/usr/local/share and /usr/share when it is not set),
// then under $XDG_DATA_HOME (~/.local/share), then $XDG_DATA_HOME/icc and ~/.color/icc; a
// folder named twice is searched once. Tests and hosts may replace the list; an empty list
// restores the default. Setting the list drops the installed-profile list below.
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

// Device classes of the header, and their bits in a class set (the lists of RGB profiles
// take input, display and colour-space profiles, 7; those of CMYK profiles colour-space and
// output profiles, 12).
inline constexpr uint32_t IccClassInput = 0x73636E72u;      // 'scnr'
inline constexpr uint32_t IccClassDisplay = 0x6D6E7472u;    // 'mntr'
inline constexpr uint32_t IccClassColorSpace = 0x73706163u; // 'spac'
inline constexpr uint32_t IccClassOutput = 0x70727472u;     // 'prtr'
inline constexpr uint32_t IccClassAbstract = 0x61627374u;   // 'abst'
inline constexpr uint32_t IccRgbListClasses = 7;
inline constexpr uint32_t IccCmykListClasses = 12;
// The bit of a device class in a class set: 1 input, 2 display, 4 colour space, 8 output, 16
// abstract; 0 for every other class.
uint32_t IccDeviceClassBit(uint32_t DeviceClass);

// Every readable profile (".icc" or ".icm", any letter case) in the folders, sorted by path;
// with ColorSpace non-zero only the profiles of that colour space. Every call reads the
// folders anew; a file that is no profile, too large or unreadable is left out.
std::vector<TIccProfileInfo> ListIccProfiles(uint32_t ColorSpace = 0);

// The profiles of the folders as the program lists them: read once, on the first call, and
// kept for the run (profiles installed later are listed after the next start); the lists of
// the export, the proofing settings and the colour dialog share them. Only the profiles of
// ColorSpace (all for 0) whose device class is in Classes (any class for 0).
std::vector<TIccProfileInfo> InstalledIccProfiles(uint32_t ColorSpace = 0, uint32_t Classes = 0);
// Drops the kept list, so that the next call reads the folders again.
void ForgetInstalledIccProfiles();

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
