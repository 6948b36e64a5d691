// The mask kinds: the feather (soft edges pulled inside the outline), the position mask (a
// placement rectangle in fractions of the shape's box, painting nothing itself), the bitmap
// mask (an image's brightness placed in that rectangle) and the polygon mask (the antialiased
// coverage of an ellipse, rounded rectangle, star or code-built polygon placed there).
#pragma once

#include "engine/effects/dtpMask.h"
#include "engine/render/dtpDrawPolygons.h"

#include <QString>

#include <memory>

namespace plakora {

class TdtpBitmapResource;

class TdtpFeatherMask : public TdtpMask
{
    DTP_MASK_CLASS(TdtpFeatherMask)

public:
    TdtpFeatherMask();
    // The blur width as a fraction of the box's larger side; kept to 0..MaxFeather, since the
    // curbs and the blur grow with it.
    static constexpr float MaxFeather = 1.0f;

    void PaintMask(TByteMap& AMap, const TByteMap& ASource, const TRect& AView) override;
    void ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                           float& CurbBottom) const override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    float Feather() const { return FFeather; }
    void SetFeather(float Value);

    // The box width of the blur for a box of VW x VH pixels.
    float BlurWidth(const TRect& AView) const;

private:
    float FFeather = 0.01f;
};

enum TdtpRotationType : uint8_t
{
    frRotate0 = 0,
    frRotate90 = 1,
    frRotate180 = 2,
    frRotate270 = 3,
    frRotateFree = 4
};

class TdtpPositionMask : public TdtpMask
{
    DTP_MASK_CLASS(TdtpPositionMask)

public:
    TdtpPositionMask();
    // Fractions read from a file are kept to +-MaxFraction, so placements stay in range.
    static constexpr float MaxFraction = 1000.0f;

    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    float Left() const { return FLeft; }
    void SetLeft(float Value);
    float Top() const { return FTop; }
    void SetTop(float Value);
    float Width() const { return FWidth; }
    void SetWidth(float Value);
    float Height() const { return FHeight; }
    void SetHeight(float Value);
    TdtpRotationType Rotation() const { return FRotation; }
    void SetRotation(TdtpRotationType Value);
    // All four at once, with one change note.
    void SetBounds(float ALeft, float ATop, float AWidth, float AHeight);

protected:
    float FHeight = 1.0f;
    float FLeft = 0.0f;
    float FTop = 0.0f;
    float FWidth = 1.0f;
    TdtpRotationType FRotation = frRotate0;
};

class TdtpBitmapMask : public TdtpPositionMask
{
    DTP_MASK_CLASS(TdtpBitmapMask)

public:
    TdtpBitmapMask();
    ~TdtpBitmapMask() override;

    // White areas of the image let the shape show, black ones hide it. Left and Top place
    // the image's left and top edges, Width and Height its right and bottom edges, all as
    // fractions of the box.
    void PaintMask(TByteMap& AMap, const TByteMap& ASource, const TRect& AView) override;
    void AddArchiveResourceNames(QStringList& Names) const override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // The image; it is kept inside the mask's XML (never in the document's archive: the mask
    // does not follow its shape from document to document).
    TdtpBitmapResource* Image() const { return FImage.get(); }
    // Outside the placed image the shape shows (true) or is hidden (false).
    bool OutsideIsTransparent() const { return FOutsideIsTransparent; }
    void SetOutsideIsTransparent(bool Value);

private:
    void KeepOutOfArchive() const;

    std::unique_ptr<TdtpBitmapResource> FImage;
    bool FOutsideIsTransparent = false;
};

enum TdtpPolygonMaskStyle : uint8_t
{
    psUser = 0,
    psGlyps = 1,
    psStretchedGlyphs = 2,
    psShape = 3
};
enum TdtpPolygonMaskShape : uint8_t
{
    msEllipse = 0,
    msRoundRect = 1,
    msStar = 2
};

class TdtpPolygonMask : public TdtpPositionMask
{
    DTP_MASK_CLASS(TdtpPolygonMask)

public:
    TdtpPolygonMask();
    // Points code may add to a user polygon.
    static constexpr int32_t MaxPoints = 1000000;

    // Left and Top place the polygon's unit square, Width and Height are its size, all as
    // fractions of the box; coverage is antialiased with the even-odd rule.
    void PaintMask(TByteMap& AMap, const TByteMap& ASource, const TRect& AView) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // --- the polygon in unit coordinates (0..1 across the placement rectangle) -------------
    virtual void ClearPolygon();
    virtual void NewLine();
    // Appends to the last outline (a new one when there is none).
    virtual void AddPoint(float X, float Y);
    // Rebuilds the polygon from Style and Shape; a user polygon stays as code built it. The
    // glyph styles store their text and font but build no outline, so they paint nothing.
    virtual void BuildPolygon();
    const ArrayOfArrayOfFPoint& Points() const { return FPts; }

    TdtpPolygonMaskStyle Style() const { return FStyle; }
    void SetStyle(TdtpPolygonMaskStyle Value);
    TdtpPolygonMaskShape Shape() const { return FShape; }
    void SetShape(TdtpPolygonMaskShape Value);
    QString GlyphText() const { return FGlyphText; }
    void SetGlyphText(const QString& Value);
    QString GlyphFontName() const { return FGlyphFontName; }
    void SetGlyphFontName(const QString& Value);
    // Bits fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8.
    uint8_t GlyphFontStyles() const { return FGlyphFontStyles; }
    void SetGlyphFontStyles(uint8_t Value);

private:
    template <class T> void ChangePolygonValue(T& Field, const T& Value)
    {
        if (Field == Value) return;
        Field = Value;
        FPolygonChanged = true;
        Changed();
    }

    ArrayOfArrayOfFPoint FPts;
    QString FGlyphFontName;
    TdtpPolygonMaskShape FShape = msEllipse;
    TdtpPolygonMaskStyle FStyle = psShape;
    uint8_t FGlyphFontStyles = 0;
    QString FGlyphText;
    bool FPolygonChanged = true;
    int32_t FPointCount = 0;
};

} // namespace plakora
