// The metafile shape: a vector clipart (EMF or WMF; an SVG is shown as it is) kept as the
// bytes of a resource and played stretched over the shape's box. One pen and one brush of the
// shape can be forced onto every record to recolour the clipart. It does not edit the picture.
#pragma once

#include "engine/effects/dtpEffectShape.h"
#include "engine/resources/dtpResource.h"
#include "platform/metafile/GdiObjects.h"
#include "platform/metafile/MetafilePlayer.h"

#include <memory>

class QSvgRenderer;

namespace plakora {

// The decoded object of the shape's resource: a metafile, or an SVG drawing.
struct TdtpMetafileObject
{
    std::shared_ptr<const TMetafile> Metafile;
    std::shared_ptr<QSvgRenderer> Svg;
    // The picture's size in pixels at 96 dots per inch.
    int32_t Width() const;
    int32_t Height() const;
};

class TdtpExposedMetafile : public TdtpEffectShape
{
    DTP_SHAPE_CLASS(TdtpExposedMetafile)

public:
    // Pixels per millimetre at which the picture's pixel size becomes the shape's size.
    static constexpr float LoadDpm = 150.0f / 25.4f;
    // The largest brush pattern a file may bring, in pixels.
    static constexpr int32_t MaxBrushBitmapPixels = 1024 * 1024;

    TdtpExposedMetafile();
    ~TdtpExposedMetafile() override;

    // Plays one record with the forced pen and brush selected; 1 to go on.
    virtual int32_t PlayRecord(TMetafileCanvas& DC, const TMetafileRecord& Record);

    // --- overridden operations -------------------------------------------------------------
    // The picture is played straight onto the bitmap by our own player; no painter is needed.
    bool UseCanvasPainting() const override { return false; }
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    float CacheOversampling() const override { return 4.0f; }
    void AddArchiveResourceNames(QStringList& Names) const override;
    void SetDocument(TdtpDocument* Value) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    // Undo replay of the forced pen and brush ("OverridePen", "PenColor", "PenWidth",
    // "PenStyle", "PenMode", "OverrideBrush", "BrushColor", "BrushStyle").
    void SetPropertyByName(const QString& AName, const QString& AValue) override;

    // The resource's after-load step: a shape without a size takes the picture's at 150 dpi.
    void MetafileLoaded();
    // Refuses a file larger than the metafile reader takes (MetafileLimits::MaxBytes) by its
    // size, before it is read, with an EDtpError whose message names the limit; others pass.
    static void CheckFileLimits(const QString& Path);

    // --- properties ------------------------------------------------------------------------
    const TBrush& Brush() const { return FBrush; }
    TBrush& Brush() { return FBrush; }
    void SetBrush(const TBrush& Value);
    const TPen& Pen() const { return FPen; }
    TPen& Pen() { return FPen; }
    void SetPen(const TPen& Value);
    bool OverrideBrush() const { return FOverrideBrush; }
    void SetOverrideBrush(bool Value);
    bool OverridePen() const { return FOverridePen; }
    void SetOverridePen(bool Value);
    TdtpResource* Image() const { return FImage.get(); }
    // The resource's bytes could not be read as a picture: nothing is painted until they
    // change.
    bool Undecodable() const { return FUndecodable; }
    // Why the resource's bytes cannot be shown (not a metafile, damaged, too large), or an
    // empty text when they can. TooLarge, when given, tells whether the drawing is refused by
    // a limit of the reader rather than for its data.
    QString PictureProblem(bool* TooLarge = nullptr);
    // What the last paint played (for tests and diagnostics).
    const TPlayStats& LastPlay() const { return FLastPlay; }

private:
    void MetafileFromStream(TdtpResource* Sender, TdtpObjectRef& AObjectRef);
    void PenBrushChanged();
    // The decoded picture, decoded when needed; null when there is none or it is damaged.
    // Call inside an access of the resource.
    const TdtpMetafileObject* Picture();

    bool FOverrideBrush = false;
    bool FOverridePen = false;
    TBrush FBrush;
    TPen FPen;
    std::unique_ptr<TdtpResource> FImage;
    bool FUndecodable = false;
    TGdiObjectRef FPlayPen, FPlayBrush;
    TPlayStats FLastPlay;
};

} // namespace plakora
