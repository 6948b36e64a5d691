// The rules of the image open and save dialogs as plain functions: the filter built from the
// formats our image layer really reads and writes, the entry chosen for a file name, the
// default extension, the name that follows a type change, and the texts of the information
// strip under the preview. The dialogs themselves (ImageDialogs.h) hold only widgets and wiring.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace plakora {

// One format the dialogs can list.
struct TImageDialogFormat
{
    QString Name;           // "JPEG Bitmap"
    QStringList Extensions; // without dots, in the order they are offered ("jpg", "jpeg")
    bool CanRead = false;
    bool CanWrite = false;
    // Never listed in the built filter (metafiles: their callers set their own filter).
    bool NeverListed = false;
};

// The formats in the order they are offered: TIFF (pages), GIF (frames), JPEG, BMP, the
// icon and portable-map formats when Qt's reader reads them, PNG, HCK, and the metafiles
// WMF and EMF (never in the built list).
std::vector<TImageDialogFormat> ImageDialogFormats();

// The built filter: "Description (masks)|masks" pairs joined by "|". For an open dialog it
// starts with "Common Graphic Files" and every collected mask; the save list holds the writable
// formats alone. ExtendedFilters ("Description|masks|...") follow the formats, their masks
// collected too.
QString BuildImageFilter(const std::vector<TImageDialogFormat>& Formats, bool ForSave,
                         const QString& ExtendedFilters = QString());

// The save list of a page's image export: the writable formats of Formats with the extensions
// the page's image writer takes, then PDF.
QString PageExportImageFilter(const std::vector<TImageDialogFormat>& Formats);

// The 1-based entry of Filter whose masks name the file's extension ("*.jpg"), the first such
// one; 0 when none does or the name has no extension.
int32_t FilterIndexForFile(const QString& Filter, const QString& FileName);
// The masks of entry Index (1-based) of Filter; empty outside the list.
QStringList FilterEntryMasks(const QString& Filter, int32_t Index);
// The first extension of entry Index's masks without its dot ("jpg"); empty when the entry's
// first mask names none ("*.*").
QString FilterFirstExtension(const QString& Filter, int32_t Index);
// The extension the dialog appends: DefaultExt; else that of FileName; else the first of the
// chosen entry's masks. Without a leading dot.
QString DefaultExtensionFor(const QString& DefaultExt, const QString& FileName,
                            const QString& Filter, int32_t FilterIndex);

// The typed name after the save type changed to Extension: only the last extension is
// replaced ("acme.card.v2.jpg" to "acme.card.v2.png"); a name without one gets it appended.
// The folder part of a typed path is kept. An empty name stays empty.
QString RenameForType(const QString& TypedName, const QString& Extension);
// A chosen save name without an extension gets Extension appended.
QString AppendMissingExtension(const QString& FileName, const QString& Extension);

// ---- information strip -----------------------------------------------------------------

// "640 x 480 pixel", then "   12 frames" when there is more than one frame; empty unless both
// sides are above 0.
QString PixelSizeText(int32_t Width, int32_t Height, int32_t Frames);
// The colours a pixel can take and its bits: the colour samples count (of 2 or 4 samples the
// last is alpha, which is no colour), the bits are all of them. "16777216 Colors (32 bit)" for
// 4 samples of 8 bits, "2^48 Colors (48 bit)" for 3 of 16 and "2^48 Colors (64 bit)" for 4 of
// 16; a count above 32 bits is written as a power of 2.
QString ColorsText(int32_t Samples, int32_t BitsPerSample);
// "300 x 300 dpi"; empty when the file records no resolution (either is 0 or less).
QString DpiText(int32_t DpiX, int32_t DpiY);
// "12 KB" from 1024 bytes on (whole kilobytes), else "900 byte".
QString ByteSizeText(int64_t Bytes);
// The memory a picture takes: Height rows of a 24-bit picture's row (1 bit per pixel for a
// bilevel one) padded to 4 bytes; in 64 bits, 0 for sizes not above 0.
int64_t ImageMemorySize(int32_t Width, int32_t Height, bool Bilevel);
// "File: 12 KB   Mem: 900 KB".
QString FileMemText(int64_t FileSize, int64_t MemorySize);

} // namespace plakora
