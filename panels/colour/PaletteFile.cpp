/*
 * Turns palette text into colours and back, finds palette files by name and computes two built-in
 * palettes. Reading goes from ReadPaletteFile through DecodePaletteText to lines, which
 * PaletteCells turns into colours with PaletteWordColor; writing goes through EncodePalette. Each
 * line starts with one hex word that is the colour value itself, blue first, unlike the red-first
 * text of the hex edits. The folder list is one shared value, but PaletteNames and PalettePath
 * search only the folders passed to them.
 */
#include "PaletteFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/NamedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace plakora {

TColor PaletteWordColor(const QString& Line)
{
    qsizetype i = 0;
    while (i < Line.size() && Line[i] == u' ')
        ++i;
    qsizetype end = i;
    while (end < Line.size() && Line[end] != u' ' && Line[end] != u'\r' && Line[end] != u'\n')
        ++end;
    QStringView word = QStringView(Line).mid(i, end - i);
    // One trailing H is dropped, so "0000FFh" reads as 0000FF, which is red because red is the
    // lowest byte.
    if (word.endsWith(u'H') || word.endsWith(u'h')) word.chop(1);
    // A line without a word, or with more than six digits, gives black, as does any character that
    // is no hex digit.
    if (word.isEmpty() || word.size() > 6) return clBlack;
    uint32_t v = 0;
    for (QChar c : word) {
        int32_t d;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else
            return clBlack;
        // Each digit moves the earlier ones up by four bits, so a short word works too: "FF" is
        // also red.
        v = v << 4 | uint32_t(d);
    }
    return TColor(v);
}

std::vector<TColor> PaletteCells(const QStringList& Lines, int32_t Count, TColor Missing)
{
    // Missing fills only the cells that have no line. A blank line within the list still gives
    // black, lines beyond Count are ignored, and a negative Count gives an empty list.
    std::vector<TColor> cells(size_t(std::max(0, Count)), Missing);
    const auto n = std::min<qsizetype>(Lines.size(), qsizetype(cells.size()));
    for (qsizetype i = 0; i < n; ++i)
        cells[size_t(i)] = PaletteWordColor(Lines[i]);
    return cells;
}

QStringList DecodePaletteText(const QByteArray& Bytes)
{
    QString text;
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(Bytes.mid(3));
    } else if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE);
        text = decoder(Bytes.mid(2));
    } else {
        // Without a byte order mark each byte is taken as one character, so this decoding cannot
        // fail.
        text = QString::fromLatin1(Bytes);
    }
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // CR followed by LF is one line end; without this step each such pair would add an empty
        // line and shift the later cells.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last line end still counts as a line, while a final line end adds no empty
    // one.
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

bool ReadPaletteFile(const QString& Path, QStringList& Lines, QString* Error)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = NamedText(QStringLiteral("strPaletteCannotOpen"),
                               QStringLiteral("Cannot open the palette \"%s\"."), {Path});
        return false;
    }
    // Read one byte beyond the limit to tell a file of exactly the limit from a larger one.
    const QByteArray bytes = f.read(kMaxPaletteFileBytes + 1);
    if (bytes.size() > kMaxPaletteFileBytes) {
        if (Error)
            *Error = NamedText(QStringLiteral("strPaletteTooLarge"),
                               QStringLiteral("The palette \"%s\" is too large."), {Path});
        return false;
    }
    // Lines is set only here, so a failed read leaves the caller's list as it was.
    Lines = DecodePaletteText(bytes);
    return true;
}

QByteArray EncodePalette(const std::vector<TColor>& Cells)
{
    QByteArray out;
    // Eight bytes a cell: six digits, CR and LF.
    out.reserve(qsizetype(Cells.size()) * 8);
    // The top byte is masked off so that each word keeps to the six digits PaletteWordColor
    // accepts.
    for (TColor c : Cells)
        out += QString::asprintf("%06X\r\n", uint32_t(c) & 0xFFFFFF).toLatin1();
    return out;
}

bool WritePaletteFile(const QString& Path, const std::vector<TColor>& Cells, QString* Error)
{
    TAtomicFile f(Path);
    // The order matters: Commit is reached only when opening and writing have both succeeded.
    if (!f.open(QIODevice::WriteOnly) || f.write(EncodePalette(Cells)) < 0 || !f.Commit()) {
        // The file's failure text names the file and says why.
        if (Error) *Error = f.errorString();
        return false;
    }
    return true;
}

QStringList PaletteNames(const QStringList& Folders)
{
    QStringList names;
    for (const QString& folder : Folders) {
        // An empty path would make QDir list the current directory.
        if (folder.isEmpty()) continue;
        const QDir dir(folder);
        // Qt matches this filter without regard to case, so "X.PAL" is found as well; cutting four
        // characters fits either spelling.
        const QStringList files = dir.entryList({QStringLiteral("*.pal")},
                                                QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QString& file : files) {
            const QString name = file.left(file.size() - 4);
            // A name found in several folders is listed once, in the place of its first folder. A
            // file called just ".pal" has no name and is left out.
            if (!name.isEmpty() && !names.contains(name)) names.append(name);
        }
    }
    return names;
}

QString PaletteDisplayName(const QString& Name)
{
    // Only the text shown is replaced. Name stays the key that PalettePath compares with the
    // files, so a display name must not be passed there.
    if (Name == QLatin1String("Grays"))
        return NamedText(QStringLiteral("strPaletteGrays"), QStringLiteral("Grays"), {});
    if (Name == QLatin1String("HuesAndBrightnesses"))
        return NamedText(QStringLiteral("strPaletteHuesAndBrightnesses"),
                         QStringLiteral("Hues and brightnesses"), {});
    if (Name == QLatin1String("HuesAndPastels"))
        return NamedText(QStringLiteral("strPaletteHuesAndPastels"),
                         QStringLiteral("Hues and pastels"), {});
    if (Name == QLatin1String("WebColors"))
        return NamedText(QStringLiteral("strPaletteWebColors"), QStringLiteral("Web colors"), {});
    return Name;
}

QString PalettePath(const QStringList& Folders, const QString& Name)
{
    if (Name.isEmpty()) return QString();
    for (const QString& folder : Folders) {
        if (folder.isEmpty()) continue;
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.pal")},
                                                QDir::Files | QDir::Hidden, QDir::Unsorted);
        // Compares with the files listed instead of joining folder and name, so an extension in
        // another case is found too. The first folder with a match wins, and no match gives an
        // empty path.
        for (const QString& file : files)
            if (file.left(file.size() - 4) == Name) return dir.filePath(file);
    }
    return QString();
}

namespace {

QStringList& Folders()
{
    // Created on first use, so it is ready even for a call made during the start-up of other
    // static objects.
    static QStringList folders;
    return folders;
}

} // namespace

void SetPaletteFolders(const QStringList& Value)
{
    Folders() = Value;
}

const QStringList& PaletteFolders()
{
    // A reference to the shared list: a later SetPaletteFolders changes what the caller sees
    // through it.
    return Folders();
}

std::vector<TColor> PanelPalette()
{
    // Rows from pale to dark (a share of white, then of black); columns red, orange, yellow,
    // green, cyan, blue, magenta and a grey from white to black.
    static const double hues[] = {0, 30, 60, 120, 180, 240, 300};
    static const double light[] = {0.8, 0.5, 0.0, -0.35, -0.65};
    static const double greys[] = {1.0, 0.75, 0.5, 0.25, 0.0};
    auto byte = [](double x) { return uint32_t(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    std::vector<TColor> cells;
    // Cells are added row by row, seven hues and then a grey, which makes 5 * 8 = 40.
    for (int32_t row = 0; row < 5; ++row) {
        const double l = light[row];
        for (int32_t col = 0; col < 7; ++col) {
            const double h = hues[col] / 60.0;
            const int32_t i = std::min(5, int32_t(h));
            const double f = h - i;
            double r, g, b;
            switch (i) {
            case 0: r = 1, g = f, b = 0; break;
            case 1: r = 1 - f, g = 1, b = 0; break;
            case 2: r = 0, g = 1, b = f; break;
            case 3: r = 0, g = 1 - f, b = 1; break;
            case 4: r = f, g = 0, b = 1; break;
            default: r = 1, g = 0, b = 1 - f; break;
            }
            // A share of 0 or more moves the channel towards white, a negative one towards black.
            // Red at 0.8 becomes 255, 204, 204, and at -0.35 it becomes 166, 0, 0.
            auto mix = [l](double x) { return l >= 0 ? x + (1 - x) * l : x * (1 + l); };
            cells.push_back(TColor(byte(mix(r)) | byte(mix(g)) << 8 | byte(mix(b)) << 16));
        }
        const uint32_t v = byte(greys[row]);
        cells.push_back(TColor(v | v << 8 | v << 16));
    }
    return cells;
}

QStringList PaletteWords(const std::vector<TColor>& Cells)
{
    QStringList words;
    // The same digits as EncodePalette writes, without line ends, so PaletteCells can read the
    // words back.
    for (TColor c : Cells)
        words.append(QString::asprintf("%06X", uint32_t(c) & 0xFFFFFF));
    return words;
}

std::vector<TColor> BuiltInMainPalette()
{
    std::vector<TColor> cells;
    cells.reserve(kPaletteCells);
    // The middle cell's index, and also the number of steps to the edge, by which the saturation
    // is divided.
    constexpr int32_t c = kPaletteColumns / 2;
    for (int32_t row = 0; row < kPaletteColumns; ++row) {
        for (int32_t col = 0; col < kPaletteColumns; ++col) {
            const int32_t dx = col - c, dy = row - c;
            // The larger of the two distances makes square rings of equal saturation, from 0 in
            // the middle to 1 at distance c. The middle cell is white whatever its angle, since p,
            // q and t are then all 1.
            const double sat = std::max(std::abs(dx), std::abs(dy)) / double(c);
            // Blue at the top, then clockwise: magenta, red, yellow at the bottom, green, cyan.
            double angle = std::atan2(double(dx), double(-dy)) * 180.0 / M_PI;
            if (angle < 0) angle += 360.0;
            // Straight right of the middle the angle is 90 and the hue 330; straight left, 270
            // gives 510, which wraps to 150.
            const double hue = std::fmod(240.0 + angle, 360.0);
            const int32_t i = std::min(5, int32_t(hue / 60.0));
            const double f = hue / 60.0 - i;
            const double p = 1 - sat, q = 1 - sat * f, t = 1 - sat * (1 - f);
            double r, g, b;
            switch (i) {
            case 0: r = 1, g = t, b = p; break;
            case 1: r = q, g = 1, b = p; break;
            case 2: r = p, g = 1, b = t; break;
            case 3: r = p, g = q, b = 1; break;
            case 4: r = t, g = p, b = 1; break;
            default: r = 1, g = p, b = q; break;
            }
            auto byte = [](double x) { return uint32_t(std::lround(x * 255)); };
            cells.push_back(TColor(byte(r) | byte(g) << 8 | byte(b) << 16));
        }
    }
    return cells;
}

} // namespace plakora
