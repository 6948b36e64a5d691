/*
 * Holds one page of a document, with margins, grid, colours, size and guides, and reads and writes
 * them as XML. While the page counts as a default page, its getters pass on the document's values
 * and its own fields lie idle; the first change through a setter copies those values into the
 * fields and detaches the page. Asking for such a value may first load the page through the
 * document. A page marked as failed refuses edits through CheckEditable. A streamed load runs
 * BeginStreamedLoad, then LoadStreamedShape for the shape elements, then LoadFromXml for the rest.
 */
#include "engine/model/dtpPage.h"

#include "Color32.h"
#include "Rounding.h"
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPageGuides.h"

#include <algorithm>
#include <cmath>

namespace plakora {

// Width, then height, in millimetres; "Custom" starts out with the A4 size.
const std::array<TPaperSizeInfoRec, 9> PaperSizeInfo{{
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"A5", 148, 210},
    {"Letter", 215.9f, 279.4f},
    {"SRA3", 320, 450},
    {"SRA3+", 330, 480},
    {"Executive", 184.1f, 266.7f},
    {"SinglePK", 91, 55},
    {"Custom", 210, 297},
}};

DTP_IMPLEMENT_SHAPE_CLASS(TdtpPage)

bool IsUsablePageSize(float Mm)
{
    // Both limits are themselves allowed; NaN and infinity are refused.
    return std::isfinite(Mm) && Mm >= MinPageSizeMm && Mm <= MaxPageSizeMm;
}

QString PageWithoutDocumentText()
{
    return NamedText(QStringLiteral("strPageNoDocument"),
                     QStringLiteral("The page has no document"), {});
}

TdtpPage::TdtpPage()
    : FPageGuides(std::make_unique<TdtpPageGuides>(this)),
      FRulerToken(std::make_shared<TdtpPage*>(this))
{
    // The guides are already built by the initialiser list, because both size setters reach for
    // them.
    SetDocWidth(210);
    SetDocHeight(297);
}

// Defined here because destroying the guides through their unique_ptr needs the complete
// TdtpPageGuides type.
TdtpPage::~TdtpPage() = default;

// --- effective values ----------------------------------------------------------------------

bool TdtpPage::IsDefaultPage() const
{
    // LoadFromXml overwrites the flag, so a page not yet loaded is loaded before the flag is
    // trusted; the cast lets const getters trigger that.
    const_cast<TdtpPage*>(this)->LoadPageAsNeeded();
    return FIsDefaultPage;
}

// Without a document there are no defaults to ask for, so the getter returns the page's own field
// even while the default flag is set.
#define DTP_EFFECTIVE(Type, Getter, Field, DocDefault)                                             \
    Type TdtpPage::Getter() const                                                                  \
    {                                                                                              \
        if (IsDefaultPage() && Document()) return Document()->DocDefault();                        \
        return Field;                                                                              \
    }

DTP_EFFECTIVE(uint32_t, GridColor, FGridColor, DefaultGridColor)
DTP_EFFECTIVE(float, GridSize, FGridSize, DefaultGridSize)
DTP_EFFECTIVE(float, MarginLeft, FMarginLeft, DefaultMarginLeft)
DTP_EFFECTIVE(float, MarginTop, FMarginTop, DefaultMarginTop)
DTP_EFFECTIVE(float, MarginRight, FMarginRight, DefaultMarginRight)
DTP_EFFECTIVE(float, MarginBottom, FMarginBottom, DefaultMarginBottom)
DTP_EFFECTIVE(uint32_t, PageColor, FPageColor, DefaultPageColor)
#undef DTP_EFFECTIVE

// A change of an effective value turns a default page into an own page first, so the
// page's other values keep showing what they showed.
#define DTP_SETTER(Type, Setter, Getter, Field)                                                    \
    void TdtpPage::Setter(Type Value)                                                              \
    {                                                                                              \
        if (Value == Getter()) return;                                                             \
        CheckEditable();                                                                           \
        SetIsDefaultPage(false);                                                                   \
        Field = Value;                                                                             \
        Refresh();                                                                                 \
        Changed();                                                                                 \
    }

DTP_SETTER(uint32_t, SetGridColor, GridColor, FGridColor)
DTP_SETTER(float, SetGridSize, GridSize, FGridSize)
DTP_SETTER(float, SetMarginLeft, MarginLeft, FMarginLeft)
DTP_SETTER(float, SetMarginTop, MarginTop, FMarginTop)
DTP_SETTER(float, SetMarginRight, MarginRight, FMarginRight)
DTP_SETTER(float, SetMarginBottom, MarginBottom, FMarginBottom)
DTP_SETTER(uint32_t, SetPageColor, PageColor, FPageColor)
#undef DTP_SETTER

void TdtpPage::SetIsDefaultPage(bool Value)
{
    TdtpDocument* doc = Document();
    // Without a document the flag stays as it is, since there would be no defaults to copy. An
    // unchanged value returns before CheckEditable, so it does not throw on a failed page.
    if (!doc || Value == FIsDefaultPage) return;
    CheckEditable();
    FIsDefaultPage = Value;
    if (!Value) {
        // The fields may be stale from the time the getters bypassed them, so they are all filled
        // before the calling setter stores its one value. With document margins of 10 all round,
        // SetMarginLeft(15) leaves 15, 10, 10, 10.
        FMarginLeft = doc->DefaultMarginLeft();
        FMarginTop = doc->DefaultMarginTop();
        FMarginRight = doc->DefaultMarginRight();
        FMarginBottom = doc->DefaultMarginBottom();
        FGridColor = doc->DefaultGridColor();
        FGridSize = doc->DefaultGridSize();
        FPageColor = doc->DefaultPageColor();
    } else {
        // Only the size has to be copied on the way back to default; margins, grid and page colour
        // are read from the document by the getters again.
        SetPageWidth(doc->DefaultPageWidth());
        SetPageHeight(doc->DefaultPageHeight());
        doc->Invalidate();
        Changed();
    }
}

TdtpHelperMethodType TdtpPage::HelperMethod() const
{
    return Document() ? Document()->HelperMethod() : hmNone;
}

bool TdtpPage::ShowMargins() const
{
    return Document() ? Document()->ShowMargins() : false;
}

TdtpViewStyleType TdtpPage::ViewStyle() const
{
    return Document() ? Document()->ViewStyle() : vsNormal;
}

int32_t TdtpPage::PageIndex() const
{
    // A page without a document has index -1, so texts that add 1 to it show page 0.
    return Document() ? Document()->PageIndexOf(this) : -1;
}

TFloatRect TdtpPage::MarginRect() const
{
    // Left, top, right and bottom edges, not a width and height: a 210 x 297 page with margins of
    // 10 gives 10, 10, 200, 287.
    return {MarginLeft(), MarginTop(), DocWidth() - MarginRight(), DocHeight() - MarginBottom()};
}

// --- a page that could not be read ---------------------------------------------------------

void TdtpPage::MarkLoadFailed(const QByteArray& StoredXml)
{
    FLoadFailed = true;
    FStoredXml = StoredXml;
    // Whatever was read before the failure goes: the page shows only that it failed. The
    // shapes are taken out, not deleted, so that the archive entries the stored XML names stay.
    while (GetShapeCount() > 0)
        (void)ShapeExtract(GetShape(GetShapeCount() - 1));
    // The selection is an index into the guides, so it is reset together with them.
    FPageGuides->DeleteAllGuides();
    FSelectedGuideIndex = -1;
    FSelectedGuideIsMoving = false;
    FIsThumbnailModified = true;
}

// Throws for a page marked by MarkLoadFailed. Callers run it before they change anything, so a
// refused edit leaves the page as it was.
void TdtpPage::CheckEditable() const
{
    if (FLoadFailed)
        throw EDtpError(
            QStringLiteral("Page %1 could not be read and cannot be changed").arg(PageIndex() + 1));
}

int32_t TdtpPage::ShapeAdd(std::unique_ptr<TdtpShape> Shape)
{
    // The parameter already owns the shape, so a refusal here also destroys it.
    CheckEditable();
    return TdtpShape::ShapeAdd(std::move(Shape));
}

void TdtpPage::ShapeInsert(int32_t Index, std::unique_ptr<TdtpShape> Shape)
{
    CheckEditable();
    TdtpShape::ShapeInsert(Index, std::move(Shape));
}

// --- overrides -----------------------------------------------------------------------------

TFloatPoint TdtpPage::AdjustToGrid(const TFloatPoint& APoint) const
{
    const float g = GridSize();
    // Written as a negation so that a NaN grid is caught along with zero and negative ones; the
    // point then comes back unchanged and no division by zero occurs.
    if (!(g > 0)) return APoint;
    // Rounds to the nearest grid line, counted from 0: with a grid of 5, 12.4 becomes 2.48, then
    // 2, then 10, while 13 becomes 2.6, then 3, then 15.
    return {float(RoundToEvenF(double(APoint.X) / g) * g),
            float(RoundToEvenF(double(APoint.Y) / g) * g)};
}

QString TdtpPage::GetName() const
{
    QString n = TdtpShape::GetName();
    if (!n.isEmpty()) return n;
    return QStringLiteral("Page %1").arg(PageIndex() + 1);
}

void TdtpPage::SetDocHeight(float Value)
{
    TdtpShape::SetDocHeight(Value);
    // The base stores the new height first, so that the guides are updated with the current page
    // size.
    if (FPageGuides) FPageGuides->UpdateAllGuides(PageWidth(), PageHeight());
}

void TdtpPage::SetDocWidth(float Value)
{
    TdtpShape::SetDocWidth(Value);
    if (FPageGuides) FPageGuides->UpdateAllGuides(PageWidth(), PageHeight());
}

void TdtpPage::SetModified(bool Value)
{
    TdtpShape::SetModified(Value);
    // Clearing the modified state leaves this flag alone: the thumbnail can still be out of date
    // when the page no longer counts as modified.
    if (Value) FIsThumbnailModified = true;
}

void TdtpPage::SetDocBoundsAndAngle(float ALeft, float ATop, float AWidth, float AHeight,
                                    float AAngle)
{
    TdtpShape::SetDocBoundsAndAngle(ALeft, ATop, AWidth, AHeight, AAngle);
    TdtpDocument* doc = Document();
    // The scroll range follows the page on view only, and stays untouched while printing.
    if (doc && doc->CurrentPage() == this && !doc->IsPrinting()) doc->UpdateScrollBounds();
}

// The page writes its own elements before the base's and reads them after.
void TdtpPage::SaveToXml(TXmlNode* ANode) const
{
    if (!ANode) return;
    // The flag is written in both cases, but the values only for an own page: a default page takes
    // them from the document again after loading.
    ANode->WriteBool("IsDefaultPage", FIsDefaultPage);
    if (!FIsDefaultPage) {
        ANode->WriteFloat("MarginLeft", FMarginLeft);
        ANode->WriteFloat("MarginTop", FMarginTop);
        ANode->WriteFloat("MarginRight", FMarginRight);
        ANode->WriteFloat("MarginBottom", FMarginBottom);
        ANode->WriteFloat("GridSize", FGridSize);
        ANode->WriteColor("GridColor", uint32_t(ColorToRGB(TColor(FGridColor))));
        ANode->WriteColor("PageColor", uint32_t(ColorToRGB(TColor(FPageColor))));
        ANode->WriteFloat("PageWidth", DocWidth());
        ANode->WriteFloat("PageHeight", DocHeight());
    }
    FPageGuides->SaveToXml(ANode);
    TdtpShape::SaveToXml(ANode);
}

namespace {

// A page size from a file: finite and within reach of every later division and allocation.
float PageSizeFromFile(float v)
{
    // Zero stands for a size that cannot be used; LoadFromXml puts the result through
    // IsUsablePageSize afterwards.
    if (!std::isfinite(v) || v <= 0) return 0;
    return std::min(v, 100000.0f);
}

float MarginFromFile(float v)
{
    if (!std::isfinite(v)) return 0;
    // Negative margins are kept, unlike negative sizes. The test for finite values has to come
    // first, because clamp would let NaN through.
    return std::clamp(v, -100000.0f, 100000.0f);
}

} // namespace

// Starts a load in which shapes arrive one by one. A count of zero or more marks this mode for
// LoadStreamedShape and LoadFromXml, and the old content is cleared here, before the first shape
// comes in.
void TdtpPage::BeginStreamedLoad()
{
    Clear();
    FStreamedShapes = 0;
}

void TdtpPage::LoadStreamedShape(const TXmlNode& Element)
{
    // Ignored unless BeginStreamedLoad came first.
    if (FStreamedShapes >= 0) LoadChildFromXml(&Element, FStreamedShapes);
}

void TdtpPage::LoadFromXml(const TXmlNode* ANode)
{
    // After a streamed load the base is told how many shapes have already come in; otherwise it
    // reads the whole node itself.
    if (FStreamedShapes >= 0)
        TdtpShape::LoadFromXmlAfter(ANode, FStreamedShapes);
    else
        TdtpShape::LoadFromXml(ANode);
    // A page stored without the flag counts as a default page.
    FIsDefaultPage = ANode->ReadBool("IsDefaultPage", true);
    if (!FIsDefaultPage) {
        FMarginLeft = MarginFromFile(ANode->ReadSingle("MarginLeft", 0));
        FMarginTop = MarginFromFile(ANode->ReadSingle("MarginTop", 0));
        FMarginRight = MarginFromFile(ANode->ReadSingle("MarginRight", 0));
        FMarginBottom = MarginFromFile(ANode->ReadSingle("MarginBottom", 0));
        // A grid finer than 0.1 mm cannot be drawn; it counts as no grid.
        const float g = ANode->ReadSingle("GridSize", 0);
        // For example, 0.05 becomes 0, which makes AdjustToGrid leave points where they are, while
        // 5 stays 5.
        FGridSize = (std::isfinite(g) && g >= 0.1f) ? std::min(g, 100000.0f) : 0;
        FGridColor = ANode->ReadColor("GridColor", 0xFFFFC0);
        FPageColor = ANode->ReadColor("PageColor", 0xFFFFFF);
        SetPageWidth(PageSizeFromFile(ANode->ReadSingle("PageWidth", 0)));
        SetPageHeight(PageSizeFromFile(ANode->ReadSingle("PageHeight", 0)));
    }
    // A size that is no size would leave a page that cannot be printed: the document's
    // default size stands in, and the load says so.
    const float w = PageWidth(), h = PageHeight();
    // Default pages pass through this test too, not just those whose size was read above.
    if (!IsUsablePageSize(w) || !IsUsablePageSize(h)) {
        TdtpDocument* doc = Document();
        const float dw = doc ? doc->DefaultPageWidth() : 210,
                    dh = doc ? doc->DefaultPageHeight() : 297;
        // Each side is replaced on its own: 210 x 0 with a document default of 297 high becomes
        // 210 x 297. If the document's default is unusable as well, the A4 measure steps in. w and
        // h keep the rejected values for the message below.
        if (!IsUsablePageSize(w)) SetPageWidth(IsUsablePageSize(dw) ? dw : 210);
        if (!IsUsablePageSize(h)) SetPageHeight(IsUsablePageSize(dh) ? dh : 297);
        if (doc)
            doc->DoLoadError(
                this, NamedText(QStringLiteral("strPageSizeUnusable"),
                                QStringLiteral("Page %s has an unusable size (%s x %s mm); it "
                                               "takes the default size of %s x %s mm"),
                                {QString::number(PageIndex() + 1), QString::number(double(w)),
                                 QString::number(double(h)), QString::number(double(PageWidth())),
                                 QString::number(double(PageHeight()))}));
    }
    // The file holds the page's guides: reading it again must not add them a second time.
    FPageGuides->DeleteAllGuides();
    FSelectedGuideIndex = -1;
    FSelectedGuideIsMoving = false;
    FPageGuides->LoadFromXml(ANode);
    // Set after loading, so that the guides just read get the document's colour too.
    if (TdtpDocument* doc = Document()) FPageGuides->SetGuideColor(TColor(doc->GuideColor()));
    // Comes last, so that nothing the setters above may have flagged outlives the load.
    FIsThumbnailModified = false;
}

void TdtpPage::AdjustLeftTop(float ALeft, float ATop)
{
    // Moves the page and passes its present width and height on unchanged.
    StoreDocBounds(ALeft, ATop, DocWidth(), DocHeight());
}

void TdtpPage::LoadPageAsNeeded()
{
    // Does nothing for a page already loaded or without a document, so getters can call it freely.
    if (FIsLoaded || !Document()) return;
    Document()->LoadPage(PageIndex());
}

} // namespace plakora
