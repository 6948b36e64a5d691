// The image shapes: TdtpBitmapShape shows the picture of its bitmap resource stretched over its
// box; TdtpSnapBitmap shows a white "Place image here" placeholder until it has a picture and
// keeps its area when one is loaded; TdtpPlaceHolder is the same placeholder as a group of its
// own, the first child the shape base makes for texts. Cropping is the crop image's business.
#pragma once

#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpGroupShape.h"
#include "engine/resources/dtpBitmapResource.h"

#include <memory>

namespace plakora {

class TdtpRectangleShape;
class TdtpPolygonMemo;

class TdtpBitmapShape : public TdtpEffectShape
{
    DTP_SHAPE_CLASS(TdtpBitmapShape)

public:
    // The picture's natural size: 150 dots per inch.
    static constexpr float NaturalDpm = 150.0f / 25.4f;

    TdtpBitmapShape();
    ~TdtpBitmapShape() override;

    // Called by the resource after every load (file, stream, bitmap).
    virtual void ImageLoaded();
    // Called by the resource whenever its object changed.
    virtual void ImageChanged();

    void AddArchiveResourceNames(QStringList& Names) const override;
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetDocument(TdtpDocument* Value) override;
    TdtpResourceStorage GetStorage() const override;
    void SetStorage(TdtpResourceStorage Value) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    bool PerformCommand(const TdtpCommand& ACommand) override;

    TdtpBitmapResource* Image() const { return FImage.get(); }
    // The picture's size in pixels, decoded when needed; false when there is none (or it
    // cannot be decoded).
    bool PictureSize(int32_t& W, int32_t& H) const;
    // Why the picture's bytes cannot be shown (damaged, not a picture the program reads, too
    // large), or an empty text when they can or when the shape holds no picture at all.
    // TooLarge, when given, tells whether the picture is refused by a limit of the readers
    // rather than for its data.
    QString PictureProblem(bool* TooLarge = nullptr) const;

    // Replaces the picture from a file as one undo step, loading it as
    // LoadFromFile(AFileName, W, H, Dpi) does: the file's bytes and its full resolution are
    // kept (a later crop or enlargement prints every pixel the file has). The file is decoded
    // into a separate resource first: when it gives no picture the old one stays and false is
    // answered.
    bool ReplaceImageFromFile(const QString& AFileName, float ADocumentWidth, float ADocumentHeight,
                              float ADocumentDpi);

    // Replaces the picture's pixels by Bitmap's as one undo step; the shape keeps its box (a
    // retouched picture). False, with nothing changed, for an empty Bitmap.
    bool ReplaceImageBitmap(const TBitmap32& Bitmap);

protected:
    // The bitmap inside an open access; null when there is none or it cannot be decoded.
    TBitmap32* AccessBitmap() const;
    // Puts bytes (with their extension and the sizes that steer their decoding) in as the
    // picture, recording the old ones for undo.
    void ReplaceImageBytes(const QByteArray& Bytes, const QString& Extension, float ADocumentWidth,
                           float ADocumentHeight, float ADocumentDpi);
    // Records what a picture load may change (the box; the crop image adds its crop).
    virtual void RecordPictureState();
    // Records the picture shown now, to come back on undo.
    void RecordPictureNote();

    std::unique_ptr<TdtpBitmapResource> FImage;
};

class TdtpSnapBitmap : public TdtpBitmapShape
{
    DTP_SHAPE_CLASS(TdtpSnapBitmap)

public:
    TdtpSnapBitmap();

    TdtpRectangleShape* Frame() const;
    TdtpPolygonMemo* Memo() const;
    bool PlaceholderVisible() const;
    void SetPlaceholderVisible(bool Value);

    THitTestInfo GetHitTestInfoDblClickAt(const TPoint& Pos, TdtpShape*& AShape) override;
    void ImageLoaded() override;

protected:
    // The shape takes the picture's aspect, keeping its area and its centre; nothing when
    // either area is 0.
    void AdaptToPictureAspect(int32_t W, int32_t H);
};

class TdtpPlaceHolder : public TdtpGroupShape
{
    DTP_SHAPE_CLASS(TdtpPlaceHolder)

public:
    TdtpPlaceHolder();
};

// Registers the image shapes (bitmap, then snap bitmap) and installs the placeholder class
// for the shape base's CreatePlaceholder.
void RegisterBitmapShapeClasses();

} // namespace plakora
