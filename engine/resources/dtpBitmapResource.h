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

namespace plakora {

class TdtpBitmapResource : public TdtpResource
{
    DTP_RESOURCE_CLASS(TdtpBitmapResource)

public:
    // The largest bitmap a decode gives (larger images are reduced).
    static constexpr int32_t cMaxDecodeSize = 4000;

    TdtpBitmapResource();
    ~TdtpBitmapResource() override;

    void ObjectToStream() override;
    void StreamToObject() override;
    void LoadFromExternalFile() override;
    int32_t ObjectMemorySize() const override;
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

private:
    TBitmap32* ObjectBitmap() const;
};

} // namespace plakora
