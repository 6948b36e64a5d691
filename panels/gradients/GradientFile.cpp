/*
 * Reads gradient files into plain values, gives those values to an effect, and writes an effect
 * back as XML together with a small marked JPEG. Reading runs from bytes through the XML document
 * to TGradientFileValues, and touches no effect until ApplyGradientValues copies the values in.
 * Saving makes both contents in memory before it writes either file. The mark put into the JPEG is
 * what a later save looks for before it replaces a picture, so writer and test have to agree on
 * its bytes and its place.
 */
#include "GradientFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/dtpReadFailure.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/NamedText.h"
#include "platform/imageio/ImageIO.h"
#include "platform/xml/XmlDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <map>

namespace plakora {

namespace {

constexpr char RootName[] = "Gradient";
// The comment that marks a picture as a gradient preview of ours.
constexpr char PreviewMark[] = "Plakora gradient preview";

// The match is exact, letter case included, and the index found is the value handed to the
// effect's setters. The order of a names table therefore has to follow the numbering of the values
// it names.
template <size_t N>
std::optional<int32_t> NameIndex(const std::array<const char*, N>& Names, const QString& Name)
{
    for (size_t i = 0; i < N; ++i)
        if (Name == QLatin1String(Names[i])) return int32_t(i);
    return std::nullopt;
}

double BoundedPosition(double P)
{
    // Written as a negated test so that NaN, for which every comparison is false, also becomes 0.
    // Thus -0.2 and NaN give 0, 0.4 stays and 1.7 gives 1.
    if (!(P >= 0)) return 0;
    return std::min(P, 1.0);
}

// Lets the effect's own stop list parse the node, then copies the stops out with bounded
// positions. The order of the list is kept; nothing is sorted here.
std::vector<TGradientStop> ReadStops(const TXmlNode* Node)
{
    TdtpColorStopList list;
    list.LoadFromXml(Node);
    std::vector<TGradientStop> stops;
    stops.reserve(size_t(list.Count()));
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TdtpColorStop* s = list.GetStop(i);
        stops.push_back({s->Color(), BoundedPosition(s->Position())});
    }
    return stops;
}

// Fills only the part that belongs to the stored palette method; the stops, preset and palette of
// the other methods keep their defaults even when the XML holds them.
TGradientFileValues ReadValues(const TXmlNode& Root)
{
    TGradientFileValues v;
    v.Color1 = Root.ReadColor("Color1", 0);
    v.Color2 = Root.ReadColor("Color2", 0);
    v.Direction = NameIndex(GradientDirectionNames, Root.ReadString("Direction"));
    v.FillMethod = NameIndex(GradientFillMethodNames, Root.ReadString("FillMethod"));
    // A method no file of ours writes reads as two colours.
    const int32_t method = Root.ReadInteger("PaletteMethod", 0);
    // The range is checked before the cast because the switch below and the effect both rely on a
    // known method. A stored -1 or pmCustom + 1 becomes 0.
    v.PaletteMethod = TdtpPaletteMethodType(method >= 0 && method <= pmCustom ? method : 0);
    switch (v.PaletteMethod) {
    case pmPreset:
        v.Preset = NameIndex(GradientPresetNames, Root.ReadString("Preset"));
        break;
    case pmColorStops:
        v.Stops = ReadStops(Root.NodeByName("ColorStops"));
        v.StopsAlpha = ReadStops(Root.NodeByName("AlphaStops"));
        break;
    case pmCustom:
        if (const TXmlNode* palette = Root.NodeByName("Palette")) {
            // The array starts zeroed: a file with fewer "C" elements leaves the remaining entries
            // 0, and surplus ones are ignored. Elements of other names are skipped without using
            // up an entry.
            TdtpGradientPalette p{};
            size_t i = 0;
            for (const TXmlNode* c : palette->Elements()) {
                if (i >= p.size()) break;
                if (c->NameUtf8() == "C") p[i++] = c->ValueAsColorDef(0);
            }
            v.Palette = p;
        }
        break;
    default:
        break;
    }
    return v;
}

// The file's bytes, or an error naming the file.
QByteArray ReadSmallFile(const QString& FileName, qint64 Limit)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EGradientFileError(FileCannotOpenText(FileName, f.errorString()));
    if (f.size() > Limit)
        throw EGradientFileError(
            NamedText(QStringLiteral("strGradientFileTooLarge"),
                      QStringLiteral("\"%s\" is too large for a gradient file"), {FileName}));
    // One byte more than the limit is asked for, so a file that grew after the size test comes
    // back as Limit + 1 bytes and is refused by the size check in ReadGradientBytes instead of
    // being cut off silently.
    return f.read(Limit + 1);
}

// A short write counts as a failure just like an error, and Commit is reached only after all bytes
// were taken, so incomplete content is not put in place of the old file.
void WriteWhole(const QString& FileName, const QByteArray& Bytes)
{
    TAtomicFile f(FileName);
    // The file's failure text names the file and says why.
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size() || !f.Commit())
        throw EGradientFileError(f.errorString());
}

} // namespace

TGradientFileValues ReadGradientBytes(const QByteArray& Bytes)
{
    if (Bytes.size() > MaxGradientFileBytes)
        throw EGradientFileError(NamedText(QStringLiteral("strGradientTooLarge"),
                                           QStringLiteral("The gradient file is too large"), {}));
    TXmlDocument doc;
    doc.LoadFromBytes(Bytes);
    TXmlNode* root = doc.Root();
    if (!root)
        throw EGradientFileError(NamedText(QStringLiteral("strGradientNone"),
                                           QStringLiteral("The gradient file holds no gradient"),
                                           {}));
    // GradientFileBytes writes its root with an empty name. It has to be renamed before the
    // comparison below, or files written here would be wrapped and their values would sit one
    // level too deep for ReadValues.
    if (root->NameUtf8().empty()) root->SetName(RootName);
    if (root->NameUtf8() != RootName) {
        // Another root: read as the only child of a gradient element.
        const std::string wrapped =
            std::string("<Gradient>") + root->WriteToUtf8() + std::string("</Gradient>");
        // The second document has to live until ReadValues returns; the result holds its own
        // copies and needs neither document afterwards.
        TXmlDocument again;
        again.LoadFromBytes(std::string_view(wrapped));
        return ReadValues(*again.Root());
    }
    return ReadValues(*root);
}

TGradientFileValues ReadGradientFile(const QString& FileName)
{
    return ReadGradientBytes(ReadSmallFile(FileName, MaxGradientFileBytes));
}

QString GradientReadFailure(const QString& FileName, const std::exception& E)
{
    // Message() is used rather than what() because it keeps the text as a QString, ready to show,
    // without a detour through UTF-8.
    if (const auto* own = dynamic_cast<const EGradientFileError*>(&E)) return own->Message();
    return NamedText(QStringLiteral("strFileCannotRead"), QStringLiteral("Cannot read \"%s\": %s"),
                     {FileName, ReadFailureText(E)});
}

void LoadStopList(const std::vector<TGradientStop>& Stops, TdtpColorStopList& List)
{
    List.Clear();
    for (const TGradientStop& s : Stops) {
        // Stops beyond MaxStops are dropped from the end. Positions are bounded again here because
        // the function is public and its stops need not come from ReadStops.
        if (List.Count() >= TdtpColorStopList::MaxStops) break;
        List.AddStop(s.Color, BoundedPosition(s.Position));
    }
}

void ApplyGradientValues(const TGradientFileValues& Values, TdtpGradientEffect& Effect)
{
    // Both lists are emptied whatever the new method is, so stops of the previous gradient do not
    // linger when, for example, a preset is applied. Values left unset keep what the effect had.
    Effect.StopsAlpha().Clear();
    Effect.Stops().Clear();
    Effect.SetColor1(Values.Color1);
    Effect.SetColor2(Values.Color2);
    if (Values.Direction) Effect.SetDirection(*Values.Direction);
    if (Values.FillMethod) Effect.SetFillMethod(*Values.FillMethod);
    Effect.SetPaletteMethod(Values.PaletteMethod);
    switch (Values.PaletteMethod) {
    case pmPreset:
        if (Values.Preset) Effect.SetPreset(*Values.Preset);
        break;
    case pmColorStops:
        LoadStopList(Values.Stops, Effect.Stops());
        LoadStopList(Values.StopsAlpha, Effect.StopsAlpha());
        break;
    case pmCustom:
        if (Values.Palette) Effect.CustomPalette() = *Values.Palette;
        break;
    default:
        break;
    }
    // Through another method and back, so that the palette is built from what was just set.
    Effect.SetPaletteMethod(pmCustom);
    Effect.SetPaletteMethod(Values.PaletteMethod);
    // With pmCustom both calls above set the method the effect already has, so the change to the
    // palette entries is announced explicitly.
    if (Values.PaletteMethod == pmCustom) Effect.PropertyChanged();
}

QString GradientFileOfPicture(const QString& Picture)
{
    // Expects a suffix of four characters: "Sky.jpg" gives "Sky.pkv". The lower bound of 0 matters
    // because QString::left returns the whole string for a negative length; a name shorter than
    // four characters gives just ".pkv".
    return Picture.left(std::max<qsizetype>(Picture.size() - 4, 0)) + QStringLiteral(".pkv");
}

QString GradientPictureOf(const QString& GradientFile)
{
    return GradientFile.left(std::max<qsizetype>(GradientFile.size() - 4, 0)) +
           QStringLiteral(".jpg");
}

QString WithGradientSuffix(const QString& FileName)
{
    if (FileName.endsWith(QStringLiteral(".pkv"), Qt::CaseInsensitive)) return FileName;
    return FileName + QStringLiteral(".pkv");
}

QByteArray GradientFileBytes(const TdtpGradientEffect& Effect)
{
    TXmlDocument doc;
    TXmlNode* root = doc.DocumentNode()->NodeNew("");
    Effect.SaveToXml(root);
    return doc.SaveToBytes();
}

// Builds a temporary document with one page and one shape, so the picture comes from the same
// export that draws pages. The margin of 15 on each side centres the rectangle: 15 + 100 + 15 =
// 130.
TBitmap32 RenderGradientPreview(const TdtpGradientEffect& Effect)
{
    TdtpDocument doc;
    doc.SetUndoEnabled(false);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    TdtpPage* page = doc.Pages(0);
    page->SetPageWidth(130);
    page->SetPageHeight(130);
    auto rect = std::make_unique<TdtpRectangleShape>();
    rect->SetDocBounds(15, 15, 100, 100);
    rect->SetUseOutline(false);
    rect->SetUseFill(true);
    rect->SetFillColor(clWhite);
    // The plain pointer is taken before the move, since the document owns the shape afterwards and
    // rect is empty.
    TdtpRectangleShape* r = rect.get();
    doc.ShapeAdd(std::move(rect));
    // The rectangle carries a copy of the gradient, made through its XML.
    TXmlDocument xml;
    TXmlNode* root = xml.DocumentNode()->NodeNew("");
    Effect.SaveToXml(root);
    auto copy = std::make_unique<TdtpGradientEffect>();
    copy->LoadFromXml(root);
    r->EffectAdd(std::move(copy));
    TBitmap32 picture;
    // Filled with white first, so that a failed export, or one smaller than the picture, leaves
    // white instead of undefined pixels.
    picture.SetSize(GradientPreviewPixels, GradientPreviewPixels, clWhite32);
    const std::unique_ptr<TBitmap32> b =
        page->ExportToBitmap(GradientPreviewPixels, GradientPreviewPixels, 1, dtPrinter);
    if (!b) return picture;
    const int32_t w = std::min(b->Width(), picture.Width());
    const int32_t h = std::min(b->Height(), picture.Height());
    for (int32_t y = 0; y < h; ++y) {
        const TColor32* s = b->ScanLine(y);
        TColor32* d = picture.ScanLine(y);
        // JPEG has no alpha, so each pixel is blended over white and then made fully opaque.
        for (int32_t x = 0; x < w; ++x)
            d[x] = BlendReg(s[x], clWhite32) | 0xFF000000u;
    }
    return picture;
}

QByteArray GradientPreviewJpeg(const TBitmap32& Picture)
{
    TJpegWriteOptions options;
    options.Quality = 85;
    QByteArray jpeg = EncodeJpeg(Picture, options);
    // A comment segment right after the start of the image marks the picture as ours.
    const qsizetype n = qsizetype(sizeof(PreviewMark) - 1) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xFE));
    // A JPEG segment's length is big-endian and counts its own two bytes but not the marker. The
    // mark has 24 characters, so n is 26 and the bytes are 00 1A.
    segment.append(char((n >> 8) & 0xFF)).append(char(n & 0xFF));
    segment.append(PreviewMark, qsizetype(sizeof(PreviewMark) - 1));
    // Position 2 is just behind the two bytes of the start marker. The test below expects the
    // comment there, as the first segment.
    jpeg.insert(2, segment);
    return jpeg;
}

bool IsGradientPreviewJpeg(const QByteArray& Head)
{
    const qsizetype n = qsizetype(sizeof(PreviewMark) - 1);
    // Needs 30 bytes: two for the start marker, two for the comment marker, two for the length and
    // 24 for the mark. Shorter input is simply not a preview.
    if (Head.size() < 6 + n) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(Head.constData());
    if (b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF || b[3] != 0xFE) return false;
    if (((b[4] << 8) | b[5]) != n + 2) return false;
    return std::memcmp(b + 6, PreviewMark, size_t(n)) == 0;
}

bool IsGradientPreviewFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // 64 bytes leave room for a mark of up to 58 characters; a longer one would need a longer read
    // here.
    return IsGradientPreviewJpeg(f.read(64));
}

// The name checks come first, then both contents are made, and only then is anything written, so a
// gradient that cannot be rendered leaves the existing files untouched.
QString SaveGradientFile(const TdtpGradientEffect& Effect, const QString& FileName)
{
    if (FileName.trimmed().isEmpty())
        throw EGradientFileError(
            NamedText(QStringLiteral("strGradientNoFileName"), QStringLiteral("No file name"), {}));
    const QString file = WithGradientSuffix(FileName);
    const QString picture = GradientPictureOf(file);
    const QFileInfo pictureInfo(picture);
    // A folder with the picture's name also refuses the save, as does a picture that cannot be
    // opened, because its mark cannot be confirmed.
    if (pictureInfo.exists() && (!pictureInfo.isFile() || !IsGradientPreviewFile(picture)))
        throw EGradientFileError(
            NamedText(QStringLiteral("strGradientPictureKept"),
                      QStringLiteral("\"%s\" is not a gradient picture made by this program and "
                                     "is not replaced; choose another name for the gradient."),
                      {picture}));
    if (QFileInfo(file).isDir())
        throw EGradientFileError(NamedText(QStringLiteral("strGradientIsFolder"),
                                           QStringLiteral("Cannot write \"%s\": it is a folder"),
                                           {file}));
    const QByteArray xml = GradientFileBytes(Effect);
    QByteArray jpeg;
    try {
        jpeg = GradientPreviewJpeg(RenderGradientPreview(Effect));
    } catch (const std::exception& e) {
        throw EGradientFileError(
            NamedText(QStringLiteral("strGradientNoPicture"),
                      QStringLiteral("Cannot make the picture of the gradient: %s"),
                      {QString::fromUtf8(e.what())}));
    }
    // The gradient first: a gradient without its picture shows no thumbnail, while a picture
    // without its gradient would be a thumbnail that fails.
    WriteWhole(file, xml);
    WriteWhole(picture, jpeg);
    return file;
}

QStringList GradientPictures(const QStringList& Dirs)
{
    // By file name without letter case, so that the user's copy replaces the program's.
    std::map<QString, QString> byName;
    for (const QString& dir : Dirs) {
        // An empty path would make QDir stand for the current directory and list pictures from
        // there.
        if (dir.isEmpty()) continue;
        const QDir d(dir);
        for (const QFileInfo& fi :
             d.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Readable, QDir::Name))
            byName[fi.fileName().toLower()] = fi.filePath();
    }
    // The map is ordered by the lower-case name, so pictures of all folders come out in one merged
    // sequence. With "Sky.jpg" in the first folder and "sky.jpg" in the second, only the second
    // path is listed.
    QStringList pictures;
    for (const auto& [name, path] : byName)
        pictures << path;
    return pictures;
}

} // namespace plakora
