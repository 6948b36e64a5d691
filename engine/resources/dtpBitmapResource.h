// TdtpBitmapResource: the resource whose object is a 32-bit ARGB bitmap (the picture of image
// shapes, the crop image, textures, the document's default background). The extension of
// FileName names the encoding of the bytes.
//
// Encoding: bytes that were loaded are kept as they are while the bitmap is unchanged (a JPEG
// stays the JPEG it was, it is never encoded again just because it was decoded or saved). A
// changed bitmap is stored without loss: in its own format when that format is lossless and
// writable (PNG, BMP, TIFF, HCK), as PNG when it was lossy (JPEG) or cannot keep the pixels
// (GIF), and as HCK when it has no extension or no format claims it; the extension of FileName
// follows the format chosen.
#pragma once

#include "engine/resources/dtpResource.h"

#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"

#include <exception>

namespace plakora {

class TdtpBitmapResource : public TdtpResource
{
    DTP_RESOURCE_CLASS(TdtpBitmapResource)

public:
    // The largest bitmap a decode gives (larger images are reduced).
    static constexpr int32_t cMaxDecodeSize = 4000;
    // A picture of more pixels than this is checked and drawn from decodes at the size it is
    // drawn (PicturePart), never decoded whole unless its bitmap is asked for; a smaller one
    // is decoded whole, as it always was.
    static constexpr int64_t cPartsMinPixels = int64_t(4) << 20;

    TdtpBitmapResource();
    ~TdtpBitmapResource() override;

    void ObjectToStream() override;
    void StreamToObject() override;
    void LoadFromExternalFile() override;
    int32_t ObjectMemorySize() const override;
    // Also lets go of the parts decoded for drawing.
    void Drop() override;
    // For owners that drew into Bitmap() directly: marks the object modified and runs the
    // object-changed step (OnObjectChanged, then encoding and write-through).
    virtual void BitmapChanged();

    // The bitmap, decoded from the bytes when needed; nullptr when there are none. Use it
    // inside an access.
    TBitmap32* Bitmap();
    // Copies Value's size and pixels into the resource's bitmap (the caller keeps Value); a
    // null Value empties the resource.
    void SetBitmap(const TBitmap32* Value);
    // Clear, Extension := AExtension, SetBitmap, then OnAfterLoadFromFile.
    void LoadFromBitmap(const TBitmap32* ABitmap, const QString& AExtension);

    // The extension a changed bitmap is stored under when its bytes carry AExtension: its own
    // where it can be written (JPEG only while the bitmap is Opaque), else PNG or HCK.
    static QString StorageExtension(const QString& AExtension, bool Opaque);

    // Runs on every bitmap freshly decoded from the bytes (also after the resource thread
    // dropped it), so an owner's fix-up of the picture (a turn) is never lost.
    std::function<void(TdtpBitmapResource* Sender, TBitmap32& Bitmap)> OnBitmapDecoded;
    // The quarter turns clockwise (0 to 3) by which the owner's fix-up turns the bitmap decoded
    // from the bytes: the picture's size and its parts are of the turned picture.
    std::function<int32_t(const TdtpBitmapResource& Sender)> OnDecodeTurns;

    // --- the picture without its whole bitmap -----------------------------------------------
    // The picture's size in pixels, as Bitmap has it; false when there is none or its bytes do
    // not decode. A large picture is checked by one decode of the whole of it at a small scale
    // (kept for drawing it small), not by a decode at its full size.
    bool PictureSize(int32_t& W, int32_t& H);
    // Raises what decoding the picture raises (for a large picture, its check); returns when
    // it decodes or when there are no bytes to decode.
    void CheckPicture();
    // The whole bitmap when it is decoded (or set) already, without decoding it; else null.
    const TBitmap32* DecodedBitmap() const { return ObjectBitmap(); }

    // A part of the picture decoded for drawing it: Bitmap covers Area of the picture (in the
    // picture's pixels as Bitmap has them; fractional where a scaled decode's pixels do not
    // fall on whole pixels of the picture).
    struct TPicturePart
    {
        const TBitmap32* Bitmap = nullptr;
        TPictureArea Area;
        bool Whole = false;               // Bitmap is the resource's whole bitmap
        std::unique_ptr<TBitmap32> Owned; // a part decoded for the caller alone
    };
    // Region of the picture (in its pixels) for drawing at ScaleX x ScaleY device pixels per
    // picture pixel, inside an access. A large picture whose bytes are what it shows is decoded
    // for it: only that part and no finer than the drawing needs (a JPEG at the smallest DCT
    // scale not below it, the other formats averaged down to twice it); every other picture
    // gives its whole bitmap. Keep holds such a decode for the next call that asks the same
    // (a screen painting again); without it the decode is the caller's. Raises as decoding
    // raises; no Bitmap when there is no picture or the region lies outside it.
    TPicturePart PicturePart(const TRect& Region, double ScaleX, double ScaleY, bool Keep);

private:
    TBitmap32* ObjectBitmap() const;
    struct TParts;
    // What is known of the bytes for drawing parts of them, brought up to date with them.
    TParts& Survey();
    int32_t DecodeTurns() const;
    std::unique_ptr<TParts> FParts;
};

// Where Rect of the picture (in its pixels) lies in the bitmap of Part.
TFloatRect PartSource(const TdtpBitmapResource::TPicturePart& Part, const TRect& Rect);

} // namespace plakora
