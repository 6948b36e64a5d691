// The texture: a shape filled with an image through the replacement effect's fill rule, the
// image either repeated as tiles at its own resolution (pixels per millimetre, whatever the
// zoom) or stretched once over the shape's box. The image is a bitmap resource owned by the
// effect and stored inside the effect's XML (or read from an external file), never in the
// document's archive, so the undo of a deleted texture effect keeps it.
#pragma once

#include "engine/effects/dtpReplacementEffect.h"

#include <memory>

namespace plakora {

class TdtpBitmapResource;

class TdtpTextureEffect : public TdtpReplacementEffect
{
    DTP_EFFECT_CLASS(TdtpTextureEffect)

public:
    TdtpTextureEffect();
    ~TdtpTextureEffect() override;

    // The texture's resolution when none is set (150 pixels per inch).
    static constexpr float DefaultRenderDpm = 5.905512f;
    // Tile sizes in pixels are kept to 1..MaxTileSize.
    static constexpr int32_t MaxTileSize = 16384;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Texture pixels per millimetre in tiled mode; 0 or less (or not a number) means the
    // default.
    float RenderDpm() const { return FRenderDpm; }
    void SetRenderDpm(float Value);
    // Shift of the tile pattern (mm, tiled mode only).
    float OffsetX() const { return FOffsetX; }
    void SetOffsetX(float Value);
    float OffsetY() const { return FOffsetY; }
    void SetOffsetY(float Value);
    // Tiles at RenderDpm, or one copy stretched over the shape's box.
    bool Tiled() const { return FTiled; }
    void SetTiled(bool Value);
    // The texture image; loading a file into it refreshes the shape.
    TdtpBitmapResource* Texture() const { return FTexture.get(); }

    // The tile of one run: its size and the tile pixel that lies at the bitmap's (0, 0).
    struct TTileGeometry
    {
        int64_t Width = 0, Height = 0;
        int64_t OriginX = 0, OriginY = 0;
        bool Usable() const { return Width >= 1 && Height >= 1; }
    };
    // The geometry for a texture of TextureW x TextureH pixels at Dpm pixels per millimetre;
    // not usable without an owning shape or a texture.
    TTileGeometry TileGeometry(int32_t TextureW, int32_t TextureH, float Dpm) const;

private:
    void TextureLoaded();
    // Moves bytes that would live in the document's archive into the effect's XML.
    void KeepOutOfArchive() const;

    float FOffsetX = 0.0f;
    float FOffsetY = 0.0f;
    float FRenderDpm = DefaultRenderDpm;
    std::unique_ptr<TdtpBitmapResource> FTexture;
    bool FTiled = true;
};

} // namespace plakora
