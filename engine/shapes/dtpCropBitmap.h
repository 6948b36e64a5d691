// The crop image: a snap image that shows one rectangle of its picture (in picture pixels, it
// may reach past the picture) stretched over its box. The rectangle is chosen automatically
// when a picture is loaded and by the user in the crop dialog, which the shape opens through a
// hook that the dialog's library installs (this library has no widgets).
#pragma once

#include "engine/shapes/dtpBitmapShape.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace plakora {

class TdtpEffect;

// Stretches the Crop part of Src into a fresh Width x Height Dst with Dst's resampler; the
// parts of Crop outside Src leave their share of Dst as the fresh bitmap holds it (the
// horizontal share with the horizontal factor, the vertical with the vertical one).
void CropToBitmap(const TBitmap32& Src, TBitmap32& Dst, const TRect& Crop, int32_t Width,
                  int32_t Height);
// The same from a part of a picture of PictureWidth x PictureHeight pixels that holds the
// crop's pixels inside the picture, at the part's own scale.
void CropToBitmap(const TdtpBitmapResource::TPicturePart& Part, int32_t PictureWidth,
                  int32_t PictureHeight, TBitmap32& Dst, const TRect& Crop, int32_t Width,
                  int32_t Height);

// What the crop dialog is given and gives back. The picture is a copy: no pointer into the
// shape's resource lives across the dialog's modal loop.
struct TCropDialogRequest
{
    TBitmap32 Picture;
    TRect CropRect;
    int32_t Scale = 0; // margin past the picture, in picture pixels
    float ShapeWidth = 0, ShapeHeight = 0;
    // The shape's first mask and frame effects; the dialog previews the mask inside the band.
    TdtpEffect* Mask = nullptr;
    TdtpEffect* Frame = nullptr;
    // "Replace Image": asks for a file and, when it gives a picture, puts it into Picture,
    // CropRect and Scale and keeps its bytes for OK. False when nothing changed.
    std::function<bool(TCropDialogRequest&)> ReplaceImage;
    QByteArray ReplacedBytes;
    QString ReplacedExtension;
    float ReplacedWidth = 0, ReplacedHeight = 0, ReplacedDpi = 0; // steer its decoding
    // Set by the dialog on OK.
    TRect CropBox;
};
// Shows the dialog modally; true when it closed with OK (CropBox set).
using TCropDialogRunner = std::function<bool(TCropDialogRequest&)>;
// Installs the dialog (an empty function removes it); answers the previous one.
TCropDialogRunner SetCropDialogRunner(TCropDialogRunner Runner);

class TdtpCropBitmap : public TdtpSnapBitmap
{
    DTP_SHAPE_CLASS(TdtpCropBitmap)

public:
    TdtpCropBitmap();

    const TRect& CropRect() const { return FCropRect; }
    // One undo step of four notes; a failing step keeps the old rectangle and is reported.
    void SetCropRect(const TRect& Value);
    void SetCropRectSimple(const TRect& Value);
    TRect GetDefaultCropRect() const;
    bool IsEmpty() const;
    // Asks for a picture when there is none, then shows the crop dialog.
    void ShowCropDialog();

    int32_t ImageRotate() const { return FImageRotate; }
    void SetImageRotate(int32_t Value);
    bool AdaptAspectToImage() const { return FAdaptAspectToImage; }
    void SetAdaptAspectToImage(bool Value) { FAdaptAspectToImage = Value; }

    void Edit() override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    // The picture's cache is resampled once per pixel: it is already at the picture's own
    // detail, and a second sample would only soften it.
    int32_t SamplerOversampling() const override { return 1; }
    bool KeepsPrintCache() const override;
    void HoldPrintCache() override;
    void ImageLoaded() override;
    void ImageChanged() override;
    void SetDocSize(float AWidth, float AHeight) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;

    // The resolution the dialog's picture loads at: RenderDPI x 2 / the shell's divisor.
    float DialogLoadDpi() const;
    // How many times the crop was scaled to a device resolution (for diagnostics).
    int32_t CropRenderCount() const { return FCropRenders; }
    // The crop as the last print scaled it, kept for the next print at that resolution; null
    // when none is kept (also while a print cache made from it is held in its place). Its
    // pixels are what a fresh scaling would give.
    const TBitmap32* KeptPrintCrop() const { return FPrintCrop.get(); }
    // The largest print scaling kept (a card at 600 dpi is some 2.5 million pixels).
    static constexpr int64_t MaxKeptPrintCropPixels = int64_t(16) << 20;

protected:
    void RecordPictureState() override;

private:
    void StoreCropRect(const TRect& Value, bool Simple);
    // Loads a file chosen in the open dialog with the page's size and the file's own bytes and
    // resolution, keeping the shape's size.
    void LoadChosenFile(const QString& AFileName);
    bool AskReplacement(TCropDialogRequest& Request);
    void RotateDecoded(TdtpBitmapResource* Sender, TBitmap32& Bitmap) const;
    // The quarter turns clockwise the external file's pixels get (0 for any other picture).
    int32_t DecodeTurns(const TdtpBitmapResource& Sender) const;

    TRect FCropRect;
    int32_t FImageRotate = 0;
    bool FAdaptAspectToImage = false;
    // The turn applied to every decode of the external file FRotateFile (read from XML).
    int32_t FDecodeRotate = 0;
    QString FRotateFile;
    int32_t FCropRenders = 0;
    // The kept print scaling and what it was made from: the picture (its bitmap or its bytes,
    // and its size), the crop rectangle and the device size. A changed or reloaded picture
    // drops it.
    struct TPrintCropKey
    {
        const TBitmap32* Picture = nullptr; // the whole bitmap it was scaled from, if one
        uint64_t Generation = 0;            // of the picture's bytes
        int32_t PictureWidth = 0, PictureHeight = 0;
        TRect Crop;
        int32_t Width = 0, Height = 0;
        bool operator==(const TPrintCropKey&) const = default;
    };
    std::unique_ptr<TBitmap32> FPrintCrop;
    TPrintCropKey FPrintCropKey;
};

// Registers the crop image after the image shapes.
void RegisterCropBitmapClass();

} // namespace plakora
