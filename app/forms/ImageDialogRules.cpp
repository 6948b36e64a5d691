/*
 * Turns a list of formats into a "Description|masks" filter string and answers questions about
 * such a string by splitting it again. FilterParts is the one place that cuts a filter up;
 * FilterEntryMasks builds on it, and the lookups by file name and by entry build on that, so entry
 * numbers mean the same everywhere. A second group formats numbers of a picture as translated
 * texts. Nothing here keeps state between calls, and unusable input gives an empty text, 0 or the
 * name unchanged.
 */
#include "ImageDialogRules.h"

#include "app/LangConstants.h"
#include "platform/imageio/ImageIO.h"

#include <QFileInfo>
#include <QImageReader>

namespace plakora {

namespace {

QStringList Masks(const QStringList& Extensions)
{
    QStringList masks;
    for (const QString& e : Extensions)
        masks << QStringLiteral("*.") + e.toLower();
    return masks;
}

// The extension of a name's last part, without its dot; empty when it has none.
QString LastExtension(const QString& FileName)
{
    // Both separators count on every platform, so a dot in a folder name, as in "v1.2/card", is
    // not taken for an extension.
    const qsizetype slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const QString name = FileName.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 starts a hidden name such as ".profile" and gives no extension; a name
    // ending in a dot gives an empty one too.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The pairs of a "Description|masks|..." filter (a trailing "|" starts no pair).
QStringList FilterParts(const QString& Filter)
{
    // Splitting an empty filter yields one empty part, which the next line removes, so callers get
    // an empty list.
    QStringList parts = Filter.split(u'|');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    return parts;
}

// The comparison is case-sensitive and Qt lists its formats in lower case, so Format has to be
// lower case.
bool QtReads(const char* Format)
{
    return QImageReader::supportedImageFormats().contains(QByteArray(Format));
}

} // namespace

std::vector<TImageDialogFormat> ImageDialogFormats()
{
    std::vector<TImageDialogFormat> formats = {
        {QStringLiteral("TIFF Bitmap"), {"tif", "tiff"}, true, true, false},
        {QStringLiteral("CompuServe Bitmap"), {"gif"}, true, false, false},
        {QStringLiteral("JPEG Bitmap"), {"jpg", "jpeg", "jpe", "jif"}, true, true, false},
        {QStringLiteral("Windows Bitmap"), {"bmp", "dib"}, true, true, false},
    };
    // Read through Qt's image reader, when the installed Qt reads them.
    if (QtReads("ico")) formats.push_back({QStringLiteral("Windows Icon"), {"ico"}, true, false});
    // "ppm" alone is tested and stands for all three extensions of the entry.
    if (QtReads("ppm"))
        formats.push_back({QStringLiteral("Portable PixMap"), {"pbm", "pgm", "ppm"}, true, false});
    formats.push_back({QStringLiteral("Portable Network Graphics"), {"png"}, true, true, false});
    formats.push_back({QStringLiteral("HCK Image"), {"hck"}, true, true, false});
    formats.push_back({QStringLiteral("Windows Metafile"), {"wmf"}, true, false, true});
    formats.push_back({QStringLiteral("Enhanced Windows Metafile"), {"emf"}, true, false, true});
    return formats;
}

QString BuildImageFilter(const std::vector<TImageDialogFormat>& Formats, bool ForSave,
                         const QString& ExtendedFilters)
{
    QStringList all;
    QString entries;
    for (const TImageDialogFormat& f : Formats) {
        // A format with no extensions would give an entry with empty masks, so it is left out as
        // well.
        if (f.NeverListed || f.Extensions.isEmpty() || !(ForSave ? f.CanWrite : f.CanRead))
            continue;
        const QString masks = Masks(f.Extensions).join(u';');
        // Each entry brings its own leading "|", which lets the open list follow the first entry
        // directly. The two-argument arg fills both places in one pass, so a "%" inside a name is
        // not read as a place.
        entries += QStringLiteral("|%1 (%2)|%2").arg(f.Name, masks);
        all << masks;
    }
    const QStringList extended = FilterParts(ExtendedFilters);
    // Steps over whole pairs; a description without masks at the end is ignored.
    for (qsizetype i = 0; i + 1 < extended.size(); i += 2) {
        entries += u'|' + extended[i] + u'|' + extended[i + 1];
        all << extended[i + 1];
    }
    // Drops the first entry's leading "|"; with no entries the result stays empty.
    if (ForSave) return entries.mid(1);
    const QString masks = all.join(u';');
    return QStringLiteral("%1 (%2)|%2").arg(LangConst(QStringLiteral("strImageAllFormats")), masks) +
           entries;
}

QString PageExportImageFilter(const std::vector<TImageDialogFormat>& Formats)
{
    std::vector<TImageDialogFormat> written;
    // Taken by value, because the extensions are cut down below and Formats must stay as it is.
    for (TImageDialogFormat f : Formats) {
        QStringList extensions;
        for (const QString& e : f.Extensions)
            if (CanWriteImageType(ImageFileTypeOfExtension(e))) extensions << e;
        if (extensions.isEmpty()) continue;
        f.Extensions = extensions;
        written.push_back(std::move(f));
    }
    return BuildImageFilter(written, true,
                            QStringLiteral("Portable Document Format (*.pdf)|*.pdf"));
}

QStringList FilterEntryMasks(const QString& Filter, int32_t Index)
{
    const QStringList parts = FilterParts(Filter);
    // Masks sit at the odd positions: entry 1 at part 1, entry 2 at part 3.
    const qsizetype at = qsizetype(Index - 1) * 2 + 1;
    if (Index < 1 || at >= parts.size()) return {};
    QStringList masks;
    for (const QString& m : parts[at].split(u';', Qt::SkipEmptyParts))
        masks << m.trimmed();
    return masks;
}

int32_t FilterIndexForFile(const QString& Filter, const QString& FileName)
{
    const QString ext = LastExtension(FileName).toLower();
    if (ext.isEmpty()) return 0;
    const QString mask = QStringLiteral("*.") + ext;
    const int32_t count = int32_t(FilterParts(Filter).size() / 2);
    // In a built open filter entry 1 holds all the masks, so a listed extension gives 1. In the
    // built save filter "a.png" gives 4, after TIFF, JPEG and BMP.
    for (int32_t i = 1; i <= count; ++i)
        for (const QString& m : FilterEntryMasks(Filter, i))
            if (m.compare(mask, Qt::CaseInsensitive) == 0) return i;
    return 0;
}

QString FilterFirstExtension(const QString& Filter, int32_t Index)
{
    const QStringList masks = FilterEntryMasks(Filter, Index);
    if (masks.isEmpty()) return {};
    const QString& m = masks.first();
    // The search from position 2 finds a second star, which rules out "*.*"; the length test rules
    // out a bare "*.".
    if (!m.startsWith(QLatin1String("*.")) || m.indexOf(u'*', 2) >= 0 || m.size() < 3) return {};
    return m.mid(2);
}

QString DefaultExtensionFor(const QString& DefaultExt, const QString& FileName,
                            const QString& Filter, int32_t FilterIndex)
{
    QString ext = DefaultExt;
    if (ext.startsWith(u'.')) ext.remove(0, 1);
    if (ext.isEmpty()) ext = LastExtension(FileName);
    if (ext.isEmpty()) ext = FilterFirstExtension(Filter, FilterIndex);
    return ext;
}

QString RenameForType(const QString& TypedName, const QString& Extension)
{
    if (TypedName.isEmpty() || Extension.isEmpty()) return TypedName;
    const QString old = LastExtension(TypedName);
    QString name = TypedName;
    // The extra 1 is the dot, which LastExtension leaves out.
    if (!old.isEmpty()) name.chop(old.size() + 1);
    return name + u'.' + Extension;
}

QString AppendMissingExtension(const QString& FileName, const QString& Extension)
{
    if (FileName.isEmpty() || Extension.isEmpty() || !LastExtension(FileName).isEmpty())
        return FileName;
    return FileName + u'.' + Extension;
}

// ---- information strip -----------------------------------------------------------------

QString PixelSizeText(int32_t Width, int32_t Height, int32_t Frames)
{
    if (Width <= 0 || Height <= 0) return {};
    QString s = FormatLangText(LangConst(QStringLiteral("strPreviewPixels")),
                               {QString::number(Width), QString::number(Height)});
    if (Frames > 1)
        s += QStringLiteral("   ") + FormatLangText(LangConst(QStringLiteral("strPreviewFrames")),
                                                    {QString::number(Frames)});
    return s;
}

QString ColorsText(int32_t Samples, int32_t BitsPerSample)
{
    const int64_t bits = int64_t(Samples) * BitsPerSample;
    // With 2 samples of 8 bits one is colour, giving 256 colours and 16 bits.
    const int64_t colourSamples = Samples == 2 || Samples == 4 ? Samples - 1 : Samples;
    const int64_t colourBits = colourSamples * BitsPerSample;
    QString colors;
    // Up to 32 bits the shift fits in 64 bits; a negative count also takes the text form, so it
    // never reaches the shift.
    if (colourBits > 32 || colourBits < 0)
        colors = QStringLiteral("2^%1").arg(colourBits);
    else
        colors = QString::number(int64_t(1) << colourBits);
    return FormatLangText(LangConst(QStringLiteral("strPreviewColors")),
                          {colors, QString::number(bits)});
}

QString DpiText(int32_t DpiX, int32_t DpiY)
{
    if (DpiX <= 0 || DpiY <= 0) return QString();
    return QStringLiteral("%1 x %2 dpi").arg(DpiX).arg(DpiY);
}

QString ByteSizeText(int64_t Bytes)
{
    if (Bytes >= 1024)
        return FormatLangText(LangConst(QStringLiteral("strPreviewKB")),
                              {QString::number(Bytes / 1024)});
    return FormatLangText(LangConst(QStringLiteral("strPreviewBytes")), {QString::number(Bytes)});
}

int64_t ImageMemorySize(int32_t Width, int32_t Height, bool Bilevel)
{
    if (Width <= 0 || Height <= 0) return 0;
    const int64_t bits = int64_t(Width) * (Bilevel ? 1 : 24);
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16 bytes;
    // 33 bilevel pixels take 8 bytes.
    const int64_t row = (bits + 31) / 32 * 4;
    return row * Height;
}

QString FileMemText(int64_t FileSize, int64_t MemorySize)
{
    return FormatLangText(LangConst(QStringLiteral("strPreviewFileMem")),
                          {ByteSizeText(FileSize), ByteSizeText(MemorySize)});
}

} // namespace plakora
