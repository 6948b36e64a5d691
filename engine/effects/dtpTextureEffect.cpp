#include "engine/effects/dtpTextureEffect.h"

#include "Rounding.h"
#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpError.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/storage/dtpCodec.h"

#include <algorithm>
#include <cmath>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpTextureEffect, TdtpReplacementEffect)

TdtpTextureEffect::TdtpTextureEffect() : FTexture(std::make_unique<TdtpBitmapResource>())
{
    FTexture->OnAfterLoadFromFile = [this](TdtpResource*) { TextureLoaded(); };
}

TdtpTextureEffect::~TdtpTextureEffect() = default;

void TdtpTextureEffect::KeepOutOfArchive() const
{
    if (FTexture->Storage() == rsArchive) FTexture->SetStorage(rsEmbedded);
}

void TdtpTextureEffect::TextureLoaded()
{
    PropertyChanged();
}

void TdtpTextureEffect::SetRenderDpm(float Value)
{
    ChangeProperty(FRenderDpm, Value, "RenderDpm", pcUndo | pcNotify);
}

void TdtpTextureEffect::SetOffsetX(float Value)
{
    ChangeProperty(FOffsetX, Value, "OffsetX", pcUndo | pcNotify);
}

void TdtpTextureEffect::SetOffsetY(float Value)
{
    ChangeProperty(FOffsetY, Value, "OffsetY", pcUndo | pcNotify);
}

void TdtpTextureEffect::SetTiled(bool Value)
{
    ChangeProperty(FTiled, Value, "Tiled", pcUndo | pcNotify);
}

void TdtpTextureEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("RenderDpm"))
        SetRenderDpm(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("OffsetX"))
        SetOffsetX(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("OffsetY"))
        SetOffsetY(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Tiled"))
        SetTiled(TextIsTrue(Value));
    else
        TdtpReplacementEffect::SetPropertyByName(Name, Value);
}

namespace {

// A tile size in pixels, kept to 1..Max (a size that rounds to 0 becomes one pixel).
int64_t TileSize(double Pixels, int32_t Max)
{
    return std::clamp<int64_t>(Round(Pixels), 1, Max);
}

// The floored remainder: the tile pixel of an origin however far it lies off.
int64_t FloorMod(int64_t V, int64_t M)
{
    const int64_t r = V % M;
    return r < 0 ? r + M : r;
}

} // namespace

TdtpTextureEffect::TTileGeometry TdtpTextureEffect::TileGeometry(int32_t TextureW, int32_t TextureH,
                                                                 float Dpm) const
{
    TTileGeometry g;
    if (!FParent || TextureW < 1 || TextureH < 1 || !(Dpm > 0) || !std::isfinite(Dpm)) return g;
    const double s = Dpm;
    // The shape's own curbs, not those effects have widened.
    const double cl = FParent->CurbLeft(), ct = FParent->CurbTop();
    int64_t ox, oy;
    if (FTiled) {
        const double dpm =
            FRenderDpm > 0 && std::isfinite(FRenderDpm) ? FRenderDpm : DefaultRenderDpm;
        g.Width = TileSize(TextureW * s / dpm, MaxTileSize);
        g.Height = TileSize(TextureH * s / dpm, MaxTileSize);
        ox = -int64_t(Round((cl + FOffsetX) * s));
        oy = -int64_t(Round((ct + FOffsetY) * s));
    } else {
        g.Width = TileSize(FParent->DocWidth() * s, MaxTileSize);
        g.Height = TileSize(FParent->DocHeight() * s, MaxTileSize);
        ox = -int64_t(Round(cl * s));
        oy = -int64_t(Round(ct * s));
    }
    g.OriginX = FloorMod(ox, g.Width);
    g.OriginY = FloorMod(oy, g.Height);
    return g;
}

namespace {

// Which tile pixels one axis of the bitmap reads, and the part of the tile to make for them.
// A tile no longer than the bitmap is made whole and read at (origin + i) mod size; a longer
// one is made only over the bitmap's extent, from the origin on (wrapping), and read at i.
struct TTileAxis
{
    int32_t Window = 0;         // pixels of the tile made along this axis
    int32_t Place[2] = {0, 0};  // where copies of the whole tile start in that window
    std::vector<int32_t> Index; // window pixel of every bitmap pixel
};

TTileAxis PlanAxis(int64_t Size, int64_t Origin, int32_t Extent)
{
    TTileAxis a;
    a.Index.resize(size_t(Extent));
    if (Size <= Extent) {
        a.Window = int32_t(Size);
        a.Place[0] = 0;
        a.Place[1] = int32_t(Size); // outside the window
        int64_t u = Origin;
        for (int32_t i = 0; i < Extent; ++i) {
            a.Index[size_t(i)] = int32_t(u);
            if (++u == Size) u = 0;
        }
    } else {
        a.Window = Extent;
        a.Place[0] = int32_t(-Origin);
        a.Place[1] = int32_t(Size - Origin);
        for (int32_t i = 0; i < Extent; ++i)
            a.Index[size_t(i)] = i;
    }
    return a;
}

} // namespace

void TdtpTextureEffect::Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    const TBitmap32* src = SourceBitmap(Bitmap);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (!src || !FParent || w <= 0 || h <= 0) return;
    TBitmap32 tile;
    TTileAxis ax, ay;
    {
        // The decoded image stays while the tile is made from it.
        TResourceAccess access(*FTexture);
        const TBitmap32* texture = nullptr;
        try {
            texture = FTexture->Bitmap();
        } catch (const EDtpError&) {
            // Image bytes that do not decode paint nothing, as no image does.
            return;
        }
        if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return;
        const TTileGeometry g = TileGeometry(texture->Width(), texture->Height(), Ctx.ActualDpm);
        if (!g.Usable()) return;
        ax = PlanAxis(g.Width, g.OriginX, w);
        ay = PlanAxis(g.Height, g.OriginY, h);
        tile.SetSize(ax.Window, ay.Window);
        SetBitmapStretchFilter(tile, Ctx.Quality);
        const TRect window = tile.BoundsRect();
        for (int32_t py : ay.Place)
            for (int32_t px : ax.Place) {
                const TRect place{px, py, int32_t(px + g.Width), int32_t(py + g.Height)};
                if (place.Left >= window.Right || place.Top >= window.Bottom) continue;
                StretchTransferBitmap(tile, place, window, *texture, texture->BoundsRect(),
                                      dmOpaque);
            }
    }
    const TdtpReplaceType replace = FReplace;
    RunEffectRows(Bitmap.BoundsRect(), 0, [&](int32_t y) {
        const TColor32* s = src->ScanLine(y);
        const TColor32* t = tile.ScanLine(ay.Index[size_t(y)]);
        TColor32* d = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TWeight wt = WeighPixel(replace, s[x]);
            if (wt.Strength == 0 || wt.Weight == 0) continue;
            d[x] = FillPixel(d[x], t[ax.Index[size_t(x)]], wt);
        }
    });
}

void TdtpTextureEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpReplacementEffect::LoadFromXml(ANode);
    if (!ANode) return;
    FOffsetX = ANode->ReadSingle("OffsetX", 0);
    FOffsetY = ANode->ReadSingle("OffsetY", 0);
    FRenderDpm = ANode->ReadSingle("RenderDpm", 0);
    FTiled = ANode->ReadBool("Tiled", false);
    // A texture in the document's archive is read with the owning shape's document, then kept
    // embedded: the effect names no archive entries, so only embedded bytes survive the undo of
    // its deletion. An external texture stays a file that is only ever read.
    FTexture->SetDocument(FParent ? FParent->Document() : nullptr);
    try {
        if (const TXmlNode* texture = ANode->NodeByName("Texture"))
            FTexture->LoadFromXML(texture);
        else
            FTexture->Clear();
        KeepOutOfArchive();
    } catch (const EDtpError&) {
        // A damaged texture leaves the effect without one; the rest of it reads well.
        FTexture->Clear();
        FTexture->SetStorage(rsEmbedded);
    }
    FTexture->SetDocument(nullptr);
}

void TdtpTextureEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpReplacementEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteFloat("OffsetX", FOffsetX);
    ANode->WriteFloat("OffsetY", FOffsetY);
    ANode->WriteFloat("RenderDpm", FRenderDpm);
    ANode->WriteBool("Tiled", FTiled);
    KeepOutOfArchive();
    FTexture->SaveToXml(ANode->NodeNew("Texture"));
}

} // namespace plakora
