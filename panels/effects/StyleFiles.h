// Style files (".pks") and Text FX files (".tfx"): a shape's effect stack saved so that it can
// be put onto other shapes. Both are one zlib stream of an XML document whose root has an
// empty name ("<>...</>") and holds one "Effect" element per saved effect ("Index" 1, 2, ...);
// a Text FX file also keeps the text's class name and its font and outline elements. Beside
// each file lies its preview, 100 x 100 pixels: a JPEG on white for a style, a PNG with alpha
// for Text FX. The reader also takes plain XML files and roots of other names.
//
// Here are the formats, the writers and the reader; the effect editor's buttons and the save
// dialog are the editor's.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace plakora {

class TdtpEffectShape;
class TdtpShape;
class TXmlDocument;
class TXmlNode;

enum TStyleFileKind : uint8_t
{
    sfStyle,
    sfTextFx
};

// The largest style file read, and the most its XML may inflate to.
inline constexpr int64_t MaxStyleFileSize = int64_t(16) << 20;
inline constexpr int64_t MaxStyleXmlSize = int64_t(64) << 20;
// The preview's size in pixels.
inline constexpr int32_t StylePreviewSize = 100;

// ---- file names ----------------------------------------------------------------------------

// The file's name with its extension (what follows the last "." of the name, if any) replaced
// by Extension (".jpg"): "a.pks" -> "a.jpg", "a.jpeg" -> "a.jpg", "a" -> "a.jpg".
QString StyleSideFileName(const QString& FileName, const QString& Extension);
// The style file a name stands for: a ".pks" name as it is, any other (the gallery passes the
// preview's) with its extension replaced by ".pks".
QString StyleFileOf(const QString& FileName);
// The preview's extension of a kind: ".jpg" or ".png".
QString StylePreviewExtension(TStyleFileKind Kind);

// ---- reading -------------------------------------------------------------------------------

// The XML of style file bytes, its root named "Stylik": the bytes are plain XML when the six
// at offsets 3 to 8 are "<Effec" or "<Class" (a byte-order mark before "Effect" or
// "ClassName" elements), else one zlib stream; an empty root name becomes "Stylik", and the
// top-level elements of a document whose root has another name become children of a new
// "Stylik" root. Raises EDtpError with the reason for bytes that are none of these.
std::unique_ptr<TXmlDocument> ReadStyleDocument(const QByteArray& Bytes);
// The file's bytes (at most MaxStyleFileSize) through ReadStyleDocument.
std::unique_ptr<TXmlDocument> ReadStyleFile(const QString& FileName);

// Puts one effect per "Effect" child of Root, in order, onto Shape (each insertion recorded for
// undo): of the class its "ClassName" names (the base effect, which does nothing, for a name
// not registered), read from the element (the effects bound what they read). They go before
// a CMYK proof effect that ends the stack. Answers how many were put on.
int32_t ApplyStyleEffects(const TXmlNode& Root, TdtpEffectShape& Shape);
// Replaces the effects the effect editor shows (all but image operations, transparent colours
// and CMYK proofing) by the style's, as one undo step, and regenerates the shape. FileName may
// name the style's preview. A missing file changes nothing and answers false; a file that does
// not read raises before anything changed.
bool LoadStyleFile(TdtpEffectShape& Shape, const QString& FileName);

// ---- writing -------------------------------------------------------------------------------

struct TStyleSaveOptions
{
    // The picture an image shape shows in its preview ("face.jpg" of the program's data).
    QString FacePicture;
    // Steps 1 to 9 of 10 while a file is made.
    std::function<void(int32_t Step)> Progress;
};

// A style or Text FX file made in memory: the file's bytes and the preview.
struct TStyleImage
{
    QByteArray FileBytes;
    TBitmap32 Preview;
};

// Makes the file of Shape's effects without its last CMYK proof, transparent-colour and image
// operation effects, and the preview: a copy of the shape in the square (15, 15)-(115, 115)
// of a 130 mm page (a text as "Aa" in bold 275 pt Tahoma, an image shape with FacePicture).
// A Text FX file keeps the shape's own font. Raises EDtpError when it cannot be made (a
// missing FacePicture for an image shape).
TStyleImage BuildStyleImage(const TdtpShape& Shape, TStyleFileKind Kind,
                            const TStyleSaveOptions& Options);

struct TStyleSaveResult
{
    QString PreviewFile;
    // False when a file of the preview's name was there and is not a preview the program
    // wrote for this style: it is kept, and the style has no preview of its own.
    bool PreviewWritten = false;
};

// Writes the file and its preview beside it, each through a temporary file, so a failure
// leaves what was there; raises EDtpError on failure.
TStyleSaveResult SaveStyleFile(const TdtpShape& Shape, const QString& FileName, TStyleFileKind Kind,
                               const TStyleSaveOptions& Options);

// Whether the program may write the preview file of StyleFile: there is none yet, or it is a
// preview of this kind's size and format beside a style file that exists already.
bool MayWriteStylePreview(const QString& StyleFile, TStyleFileKind Kind);

} // namespace plakora
