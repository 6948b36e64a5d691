// A page of a document: the root shape of its tree. It owns the shapes placed on it and adds
// paper size, margins, grid and page colour; a default page follows the document's defaults.
// A page read from an archive stays unloaded until something first needs its content.
#pragma once

#include "dtpDocument.h"
#include "dtpShape.h"

#include <QImage>

#include <array>

namespace plakora {

struct TPaperSizeInfoRec
{
    const char* Name;
    float Width;
    float Height;
};

// The paper sizes offered by the page-size choosers, in millimetres.
extern const std::array<TPaperSizeInfoRec, 9> PaperSizeInfo;

class TdtpPage : public TdtpShape
{
    DTP_SHAPE_CLASS(TdtpPage)
public:
    TdtpPage();
    ~TdtpPage() override;

    // Effective values: a default page reports its document's defaults.
    uint32_t GridColor() const;
    float GridSize() const;
    float MarginLeft() const;
    float MarginTop() const;
    float MarginRight() const;
    float MarginBottom() const;
    uint32_t PageColor() const;
    void SetGridColor(uint32_t Value);
    void SetGridSize(float Value);
    void SetMarginLeft(float Value);
    void SetMarginTop(float Value);
    void SetMarginRight(float Value);
    void SetMarginBottom(float Value);
    void SetPageColor(uint32_t Value);

    TdtpHelperMethodType HelperMethod() const;
    bool ShowMargins() const;
    TdtpViewStyleType ViewStyle() const;

    // Reading loads an unloaded page first.
    bool IsDefaultPage() const;
    void SetIsDefaultPage(bool Value);
    bool IsLoaded() const { return FIsLoaded; }
    // The page's stored XML could not be read: the page shows nothing and a save keeps the
    // stored entries as they are.
    bool LoadFailed() const { return FLoadFailed; }
    void SetLoadFailed(bool Value) { FLoadFailed = Value; }
    // The stored thumbnail (24-bit), or a null image.
    const QImage& StoredThumbnail() const { return FThumbnail; }
    void SetStoredThumbnail(const QImage& Value) { FThumbnail = Value; }
    void SetIsLoaded(bool Value) { FIsLoaded = Value; }
    bool IsThumbnailModified() const { return FIsThumbnailModified; }
    void SetIsThumbnailModified(bool Value) { FIsThumbnailModified = Value; }
    bool SelectedGuideIsMoving() const { return FSelectedGuideIsMoving; }
    int32_t SelectedGuideIndex() const { return FSelectedGuideIndex; }

    float PageWidth() const { return DocWidth(); }
    float PageHeight() const { return DocHeight(); }
    void SetPageWidth(float Value) { SetDocWidth(Value); }
    void SetPageHeight(float Value) { SetDocHeight(Value); }
    int32_t PageIndex() const;

    // (MarginLeft, MarginTop, width - MarginRight, height - MarginBottom).
    TFloatRect MarginRect() const;
    TFloatPoint AdjustToGuides(const TFloatPoint& APoint) const { return APoint; }

    // Overrides of the shape base.
    TFloatPoint AdjustToGrid(const TFloatPoint& APoint) const override;
    QString GetName() const override;
    void SetDocHeight(float Value) override;
    void SetDocWidth(float Value) override;
    void SetModified(bool Value) override;
    void SetDocBoundsAndAngle(float ALeft, float ATop, float AWidth, float AHeight,
                              float AAngle) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void PaintAfterChildren(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void PaintToBitmap(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx) override;

    // The page's small picture, rebuilt when the page changed; a null image without a document.
    const QImage& Thumbnail();
    void SetThumbnail(const QImage& Value);
    // Brings the thumbnail up to date and reports the page as changed.
    virtual void UpdateThumbnail();
    // Renders the whole page into Rect of a 24-bit image, at most AMaxRes pixels per mm.
    void PrintScreen(QImage& Canvas, const TRect& Rect, bool PreserveAspect, float AMaxRes);
    void SaveToXml(TXmlNode* ANode) const override;

    // New operations of the page.
    // Places the page on the document's board without notification, undo or repaint.
    virtual void AdjustLeftTop(float ALeft, float ATop);
    // Reads the page's content once, when it is not loaded and has a document.
    virtual void LoadPageAsNeeded();


private:
    uint32_t FGridColor = 0xFFFFC0;
    float FGridSize = 5;
    bool FIsLoaded = true;
    bool FLoadFailed = false;
    QImage FThumbnail;
    float FMarginBottom = 10;
    float FMarginLeft = 10;
    float FMarginTop = 10;
    float FMarginRight = 10;
    uint32_t FPageColor = 0xFFFFFF;
    bool FIsThumbnailModified = false;
    bool FIsDefaultPage = true;
    int32_t FSelectedGuideIndex = -1;
    TDeviceType FPaintDevice = dtScreen;
    bool FSelectedGuideIsMoving = false;
};

} // namespace plakora
