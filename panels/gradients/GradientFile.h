// Gradient files (".pkv"): a gradient effect's XML under a root element with an empty name,
// written without declaration, and beside each file a 100 x 100 JPEG picture of the gradient
// (the same name with ".jpg") that the thumbnail views show. Reading takes only the values of
// a gradient (colours, direction, fill method, palette method, preset, stops, palette), never
// the channel it replaces or its source. Everything read is checked: names outside their
// tables leave their values unset, stop positions are kept inside 0 .. 1, counts are capped.
#pragma once

#include "engine/effects/dtpColorStops.h"
#include "engine/effects/dtpGradientEffect.h"
#include "platform/gfx/Bitmap32.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace plakora {

// A gradient file that cannot be read or written, with the message the user sees (in the
// program's language).
class EGradientFileError : public std::runtime_error
{
public:
    explicit EGradientFileError(const QString& Message)
        : std::runtime_error(Message.toStdString()), FMessage(Message)
    {
    }
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Largest gradient file read.
inline constexpr qint64 MaxGradientFileBytes = qint64(4) << 20;
// Size of the picture beside a gradient file.
inline constexpr int32_t GradientPreviewPixels = 100;

struct TGradientStop
{
    TColor32 Color = 0;
    double Position = 0;
};

struct TGradientFileValues
{
    TColor32 Color1 = 0;
    TColor32 Color2 = 0;
    // Unset for a name that is not in its table (the value then stays as it was).
    std::optional<int32_t> Direction;
    std::optional<int32_t> FillMethod;
    std::optional<int32_t> Preset;
    TdtpPaletteMethodType PaletteMethod = pmTwoColors;
    // For pmColorStops, in file order, positions inside 0 .. 1.
    std::vector<TGradientStop> Stops;
    std::vector<TGradientStop> StopsAlpha;
    // For pmCustom: the stored palette entries, when the file holds them.
    std::optional<TdtpGradientPalette> Palette;
};

// The values of a gradient file's content. A root with an empty name reads as "Gradient";
// another root is wrapped in a "Gradient" element and read again. Raises EXmlError for text
// that is not XML and EGradientFileError for input that is too large.
TGradientFileValues ReadGradientBytes(const QByteArray& Bytes);
// The same from a file; a missing or unreadable file raises EGradientFileError.
TGradientFileValues ReadGradientFile(const QString& FileName);
// What the user is told when reading FileName raised E: a gradient file's own message as it
// is, anything else (damaged XML, memory) in the words of the program's other stored data.
QString GradientReadFailure(const QString& FileName, const std::exception& E);

// Gives an effect the gradient of a file: both stop lists emptied, colours, direction, fill
// method and palette method set, then the preset, the stops or the palette of that method;
// the palette is built anew. The channel replaced and the source stay.
void ApplyGradientValues(const TGradientFileValues& Values, TdtpGradientEffect& Effect);
// A stop list made of stops.
void LoadStopList(const std::vector<TGradientStop>& Stops, TdtpColorStopList& List);

// The gradient file of a thumbnail's picture, and the picture of a gradient file: the last
// four characters of the name replaced.
QString GradientFileOfPicture(const QString& Picture);
QString GradientPictureOf(const QString& GradientFile);
// The name with ".pkv" appended unless it already ends so (in any letter case).
QString WithGradientSuffix(const QString& FileName);

// The content of a gradient file for an effect.
QByteArray GradientFileBytes(const TdtpGradientEffect& Effect);
// The picture of a gradient: a 100 x 100 mm rectangle filled with a copy of the effect on a
// 130 x 130 mm page, rendered at 100 x 100 pixels over white.
TBitmap32 RenderGradientPreview(const TdtpGradientEffect& Effect);
// The picture as JPEG, marked as a gradient preview of ours, and the test of that mark.
QByteArray GradientPreviewJpeg(const TBitmap32& Picture);
bool IsGradientPreviewJpeg(const QByteArray& Head);
bool IsGradientPreviewFile(const QString& FileName);

// Writes the gradient file (".pkv" appended to a name without it) and its picture. A picture
// of that name that is not a gradient preview of ours is never replaced: the save is refused
// before anything is written. Every failure raises EGradientFileError naming what failed;
// a file that exists is replaced only once its new content is complete.
// Answers the name written.
QString SaveGradientFile(const TdtpGradientEffect& Effect, const QString& FileName);

// The pictures the thumbnail views show: the ".jpg" files of each folder in name order; a
// picture of a later folder replaces one of the same name in an earlier folder (the user's
// folder comes after the program's).
QStringList GradientPictures(const QStringList& Dirs);

} // namespace plakora
