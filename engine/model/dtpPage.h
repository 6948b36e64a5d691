// A page of a document: the root shape of its tree. It owns the shapes placed on it and adds
// paper size, margins, grid and page colour; a default page follows the document's defaults.
// A page read from an archive stays unloaded until something first needs its content.
#pragma once

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShape.h"

#include <QImage>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace plakora {

class TdtpPageGuides;

struct TPaperSizeInfoRec
{
    const char* Name;
    float Width;
    float Height;
};

// The paper sizes offered by the page-size choosers, in millimetres.
extern const std::array<TPaperSizeInfoRec, 9> PaperSizeInfo;

// A page size read from a file is usable from 1 mm to 10 m; outside that (or not a number) the
// page takes its document's default size.
constexpr float MinPageSizeMm = 1.0f;
constexpr float MaxPageSizeMm = 10000.0f;
bool IsUsablePageSize(float Mm);

// The refusal of work that needs the page's document (printing, exporting) on a page that
// belongs to none.
QString PageWithoutDocumentText();

// The options of a page image file's format; each type takes those it has.
struct TPageImageOptions
{
    int32_t JpegQuality = 90;   // 1..100
    int32_t PngCompression = 6; // 0..9
    bool TiffCompressed = true; // deflate, else uncompressed strips
};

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
    // The page's stored XML could not be read (or its entry is missing): the page is painted
    // as unreadable, refuses every change (adding shapes, its own values, guides), and a save
    // keeps its stored bytes, which the page holds so that they follow it when pages move.
    bool LoadFailed() const { return FLoadFailed; }
    // For the archive reader, while loading: the shapes read so far leave the page.
    void MarkLoadFailed(const QByteArray& StoredXml);
    const QByteArray& StoredXml() const { return FStoredXml; }
    // Raises "Page %d could not be read and cannot be changed" for a failed page.
    void CheckEditable() const;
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
    // Points are not snapped to guides: the point comes back unchanged.
    TFloatPoint AdjustToGuides(const TFloatPoint& APoint) const { return APoint; }

    // ---- guides -------------------------------------------------------------------------------
    TdtpPageGuides* PageGuides() const { return FPageGuides.get(); }
    // Wires the document's rulers to this page's guides (or unwires them).
    void ConnectPageToRulers(bool Connect);
    // A mouse message of a ruler: a press pulls a new guide out of it, moves drag it and the
    // release drops it.
    void RulerEvent(TdtpRulerLink* Sender, TRulerMessage& AMessage);
    // Starts dragging the guide under a page point; true while a guide drag is under way.
    bool StartGuideMove(const TFloatPoint& APoint);
    // Moves the dragged guide to a page point.
    void MoveSelectedGuide(const TFloatPoint& APoint);
    // Drops the dragged guide at a page point; a guide dropped off the page is deleted.
    void FinishGuideMove(const TFloatPoint& APoint);
    void DeleteAllGuides();
    void SetGuideColor(TColor Value);
    // ---- end of guides ------------------------------------------------------------------------

    // Overrides of the shape base.
    int32_t ShapeAdd(std::unique_ptr<TdtpShape> Shape) override;
    void ShapeInsert(int32_t Index, std::unique_ptr<TdtpShape> Shape) override;
    TFloatPoint AdjustToGrid(const TFloatPoint& APoint) const override;
    QString GetName() const override;
    void SetDocHeight(float Value) override;
    void SetDocWidth(float Value) override;
    void SetModified(bool Value) override;
    void SetDocBoundsAndAngle(float ALeft, float ATop, float AWidth, float AHeight,
                              float AAngle) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    // A read whose shapes arrive one by one while the page's XML is parsed (TXmlChildStream),
    // so that the parse never holds them all: Begin clears the page, each LoadStreamedShape
    // reads one "Shape" element, and LoadFromXml then reads the page's own elements and keeps
    // those shapes; End goes back to plain reads (on every way out).
    void BeginStreamedLoad();
    void LoadStreamedShape(const TXmlNode& Element);
    void EndStreamedLoad() { FStreamedShapes = -1; }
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

    // ---- printing and rendering to files ------------------------------------------------------
    // Each renders the page in bands onto Canvas: fitted into ARect (device pixels) with its
    // aspect kept and centred, at Resolution render pixels per mm (0: the fit scale), turned by
    // Rotation quarter turns (1 counter-clockwise, 2 half, 3 clockwise; other values draw
    // nothing), mirrored left-right and turned upside down about the centre of ARect.
    // PrintToFile reports ptCreate progress, Print reports ptPrint progress inside a document
    // print job and skips bands once the job is aborted, and blank bands when printing optimised.
    virtual void PrintToFile(TdtpPrintCanvas& Canvas, const TRect& ARect, float Resolution,
                             int32_t Rotation, bool PrintMirrored, bool PrintFlipped);
    virtual void PrintToFileS(TdtpPrintCanvas& Canvas, const TRect& ARect, float Resolution,
                              int32_t Rotation, bool PrintMirrored, bool PrintFlipped);
    virtual void Print(TdtpPrintCanvas& Canvas, const TRect& ARect, float Resolution,
                       int32_t Rotation, bool PrintMirrored, bool PrintFlipped);
    // An image of the page of Size pixels (rounded from the page's size at some resolution)
    // from its top left corner, at ImageDpm: the larger of the two axes' scales, so that the
    // page reaches to or past the image's last column and row, its edge shapes inking them as
    // the pixels inside, and the other axis loses less than a pixel. (Fitted, at the smaller
    // scale, the page would end inside the last column or row, which would then show the
    // shapes at the page's edge half blended with the white beyond: a light line along it.)
    void PrintImage(TdtpPrintCanvas& Canvas, const QSize& Size);
    double ImageDpm(const QSize& Size) const;
    // Print at actual size: the page at CanvasDpm canvas pixels per mm with its top left corner
    // at Origin, upright, not fitted to anything (a sheet on paper of its own size).
    void PrintActualSize(TdtpPrintCanvas& Canvas, const TPoint& Origin, double CanvasDpm,
                         float Resolution);
    // Print at 150 dpi.
    virtual void PrintFast(TdtpPrintCanvas& Canvas, const TRect& ARect, int32_t Rotation,
                           bool PrintMirrored, bool PrintFlipped);
    // A white 24-bit picture AWidth wide and of the page's aspect (AHeight does not enter), or
    // a null image when anything fails.
    QImage GetThumbNail24Bit(int32_t AWidth, int32_t AHeight);
    // The canvas's printer technology in upper case, or empty.
    static QString IsPostScriptPrinter(const TdtpPrintCanvas& Canvas);
    // The whole page as an opaque image at Dpi dots per inch (the document's render resolution
    // follows Dpi meanwhile), and the same written to a file. The file type is given or taken
    // from the file name's extension (.png, .jpg/.jpeg, .tif/.tiff, .bmp); the file records Dpi
    // as its resolution.
    QImage RenderToImage(float Dpi);
    void RenderToImageFile(const QString& FileName, float Dpi, int32_t JpegQuality = 90);
    // The same with the options of the file's format (the JPEG quality, the PNG compression
    // level, whether a TIFF is compressed).
    void RenderToImageFile(const QString& FileName, float Dpi, const TPageImageOptions& Options);
    // The pixel size of the whole page at Dpi (nearest integer, halves to even); raises when
    // the page has no area or the image would exceed the bitmap pixel cap.
    QSize ImageSizeAtDpi(float Dpi) const;
    // The whole page at Dpi handed over strip by strip, top to bottom: Strip holds opaque
    // pixels of rows Top .. Top + Strip.Height() - 1 of the page image (ImageSizeAtDpi wide),
    // so memory stays at one strip however large the image. The document's render resolution
    // follows Dpi meanwhile. What Sink raises ends the run and comes out of it.
    void RenderToStrips(float Dpi,
                        const std::function<void(const TBitmap32& Strip, int32_t Top)>& Sink);

    // ---- a card on a sheet ----------------------------------------------------------------------
    // A page placed on another page (a card on a sheet of the print preview) prints through a
    // picture of its card: the card painted at the job's resolution with its top left corner
    // on a whole pixel, then copied into the card's box on the sheet. Cards of one sheet with
    // the same card key (not 0) show the same card and take the same picture, so that a sheet
    // renders its card once however many copies it holds, and every copy has the pixels of
    // the card printed by itself. A change inside a card sets its key back to 0 (a card of
    // its own). The pictures are made as the bands need them and go when the job ends.
    static int64_t NewCardKey();
    // A card of at least this many shapes queues the drawing of its picture in a queue that
    // runs only every 32 MiB of steps: each run of the queue sweeps the whole picture, and the
    // shapes' own queue would run every 2 MiB. The pixels are the same.
    static size_t ManyCardShapes;
    void SetCardKey(int64_t Key) { FCardKey = Key; }
    int64_t CardKey() const { return FCardKey; }
    // Where the page's paper and the drawing of its shapes end, in the target's pixels: the
    // page's box as its sheet places it (CanvasRect for a page on no sheet), the picture while
    // the card is painted into its picture, or its box in its own cache while painted into it.
    TRect SheetBox() const;
    // Lets the pictures of the cards on this page go.
    void DropCardPictures();
    // On the screen the cards of a sheet that show the same card are drawn from one picture
    // of it too, made at the screen's resolution for one paint of the sheet and let go when
    // that paint ends, so that no later paint ever shows an old picture. It holds the part of
    // the card that the paint shows of any of them, and a copy lies on whole pixels of the
    // screen (the card painted by itself may lie between them). The count of pictures the
    // sheet's last screen paint made, for tests and diagnostics.
    int32_t ScreenCardPictures() const { return FScreenCardPictureCount; }

    // Cards that show the same card can share one set of its shapes instead of holding a copy
    // each: the shapes live in a card page of their own, in the cards' document but in no
    // list of it (CopyShapesToCard makes one), and every card sharing it draws them in its own
    // place. A card that is asked for its shapes (their count or one of them) takes copies of
    // its own first, with the shared shapes' caches and its card key, so that whatever is
    // done through them reaches this card alone; clearing the card drops the share.
    void ShareShapesOf(std::shared_ptr<TdtpPage> Card);
    bool SharesShapes() const { return bool(FSharedCard); }
    const std::shared_ptr<TdtpPage>& SharedCard() const { return FSharedCard; }
    // Ends the share with copies of the shared shapes of the card's own (see above).
    void TakeOwnShapes();
    // A new card page of Doc, in no list of it, holding copies of this page's shapes, for
    // cards to share.
    std::shared_ptr<TdtpPage> CopyShapesToCard(TdtpDocument* Doc) const;
    // The page's binary image without its shapes (what a card sharing them is made of).
    QByteArray AsBinaryStringWithoutShapes();
    int32_t GetShapeCount() const override;
    TdtpShape* GetShape(int32_t Index) const override;
    void ShapeClear() override;

    // What the last band job did, for tests and diagnostics.
    struct TPrintStatistics
    {
        int32_t Bands = 0;        // leaves of the band split
        int32_t Rendered = 0;     // bands painted into a band bitmap
        int32_t Sent = 0;         // bands drawn onto the canvas
        int64_t Budget = 0;       // pixel budget of the job
        int64_t LargestBand = 0;  // pixels of the largest band bitmap
        int32_t CardPictures = 0; // pictures of the cards on the page painted
    };
    const TPrintStatistics& LastPrintStatistics() const { return FPrintStatistics; }

private:
    enum class TBandJob : uint8_t;
    // CanvasDpm above 0: that scale from ARect's top left corner instead of the fit.
    void PrintBandJob(TBandJob Job, TdtpPrintCanvas& Canvas, const TRect& ARect, float Resolution,
                      int32_t Rotation, bool PrintMirrored, bool PrintFlipped,
                      double CanvasDpm = 0);
    TPrintStatistics FPrintStatistics;

public:
    // ---- end of printing and rendering to files ------------------------------------------------

private:
    uint32_t FGridColor = 0xFFFFC0;
    float FGridSize = 5;
    bool FIsLoaded = true;
    bool FLoadFailed = false;
    QByteArray FStoredXml;
    QImage FThumbnail;
    float FMarginBottom = 10;
    float FMarginLeft = 10;
    float FMarginTop = 10;
    float FMarginRight = 10;
    uint32_t FPageColor = 0xFFFFFF;
    bool FIsThumbnailModified = false;
    bool FIsDefaultPage = true;
    int32_t FSelectedGuideIndex = -1;
    int32_t FStreamedShapes = -1; // shapes read so far in a streamed read, -1 outside one
    TDeviceType FPaintDevice = dtScreen;
    bool FSelectedGuideIsMoving = false;
    std::unique_ptr<TdtpPageGuides> FPageGuides;
    // Ruler handlers wired to this page hold a weak reference to it and go quiet once the
    // page is gone.
    std::shared_ptr<TdtpPage*> FRulerToken;
    // The card on a sheet: its key, the pictures of the cards a sheet holds while it prints
    // (by key; a card of its own keeps its picture itself), and the box that paints while a
    // picture or the card's own cache is made.
    struct TCardPicture;
    int64_t FCardKey = 0;
    std::map<int64_t, std::shared_ptr<TCardPicture>> FCardPictures;
    std::shared_ptr<TCardPicture> FOwnCardPicture;
    std::optional<TRect> FCardBox;
    // The pictures of the cards of this sheet for the screen paint under way (by key), whether
    // one is under way, and how many it made.
    std::map<int64_t, std::shared_ptr<TCardPicture>> FScreenCardPictures;
    bool FScreenPaint = false;
    int32_t FScreenCardPictureCount = 0;
    // The shapes this card shares, and whether they are lent to it for a paint.
    std::shared_ptr<TdtpPage> FSharedCard;
    bool FLendingShapes = false;
    TdtpShape* ChildrenHolder() const override;
    // Takes the shared shapes as this card's own for a paint (false when there are none to
    // take), and gives them back.
    bool BorrowSharedShapes();
    void ReturnSharedShapes();
    // The picture of this card for Ctx at Dpm pixels per millimetre, made when it is missing
    // or was made for another rendering; null where the card cannot be printed through one.
    std::shared_ptr<const TBitmap32> CardPicture(TdtpPage& Sheet, const TDeviceContext& Ctx,
                                                 float Dpm);
    // The screen's picture of this card for the paint of Sheet under way into Bitmap, made
    // when this is the first card of its key that the paint reaches (a card of no key has one
    // of its own); null where the card paints itself (turned, cached, too large, unseen).
    std::shared_ptr<const TCardPicture> ScreenCardPicture(TdtpPage& Sheet, const TBitmap32& Bitmap,
                                                          const TDeviceContext& Ctx, float Dpm);
    // Paints the card from the screen's picture into its box; false when it must paint itself.
    bool PaintFromScreenPicture(TdtpPage& Sheet, TBitmap32& Bitmap, const TDeviceContext& Ctx,
                                float Dpm);
    // The page's own painting (paper, shapes, guides), R mapped onto the whole bitmap.
    void PaintPage(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx);
};

} // namespace plakora
