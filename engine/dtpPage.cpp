/*
 * Gives a page its margins, grid and colours either from the document or from its own fields.
 * While the page counts as default, the getters answer with the document's values; the first
 * setter that changes one copies the document's defaults into the page, clears the flag and then
 * stores its own value. Reading the flag loads a page that is not loaded yet, so even a const
 * getter can start a load. Helper, view and position queries go to the document, with fixed
 * answers when there is none.
 */
#include "dtpPage.h"

#include "Rounding.h"
#include "dtpDocument.h"

namespace plakora {

// The count is repeated in the header's extern declaration, so a new entry changes both. Custom
// starts with the A4 size.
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

TdtpPage::TdtpPage()
{
    SetDocWidth(210);
    SetDocHeight(297);
}

TdtpPage::~TdtpPage() = default;

// --- effective values ----------------------------------------------------------------------

bool TdtpPage::IsDefaultPage() const
{
    // The load comes before the flag is read; the cast lets the const getters start it.
    const_cast<TdtpPage*>(this)->LoadPageAsNeeded();
    return FIsDefaultPage;
}

// With a document default of 15 and a field of 10, a default page reports 15; without a document
// it reports 10.
#define DTP_EFFECTIVE(Type, Getter, Field, DocDefault)                                         \
    Type TdtpPage::Getter() const                                                              \
    {                                                                                          \
        if (IsDefaultPage() && Document())                                                     \
            return Document()->DocDefault();                                                   \
        return Field;                                                                          \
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
#define DTP_SETTER(Type, Setter, Getter, Field)                                                \
    void TdtpPage::Setter(Type Value)                                                          \
    {                                                                                          \
        if (Value == Getter())                                                                 \
            return;                                                                            \
        SetIsDefaultPage(false);                                                               \
        Field = Value;                                                                         \
        Refresh();                                                                             \
        Changed();                                                                             \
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
    // The setters call their getter first, so the page is already loaded when the flag is compared
    // here. Without a document the flag stays as it is and the setter just stores its field.
    if (!doc || Value == FIsDefaultPage)
        return;
    FIsDefaultPage = Value;
    if (!Value) {
        // The setters store their new value after this copy; in the other order the copy would
        // overwrite it.
        FMarginLeft = doc->DefaultMarginLeft();
        FMarginTop = doc->DefaultMarginTop();
        FMarginRight = doc->DefaultMarginRight();
        FMarginBottom = doc->DefaultMarginBottom();
        FGridColor = doc->DefaultGridColor();
        FGridSize = doc->DefaultGridSize();
        FPageColor = doc->DefaultPageColor();
    } else {
        // The page size has no getter that asks the document, so unlike the margins it is copied
        // into the page.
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

bool TdtpPage::ShowMargins() const { return Document() ? Document()->ShowMargins() : false; }

TdtpViewStyleType TdtpPage::ViewStyle() const
{
    return Document() ? Document()->ViewStyle() : vsNormal;
}

int32_t TdtpPage::PageIndex() const { return Document() ? Document()->PageIndexOf(this) : -1; }

TFloatRect TdtpPage::MarginRect() const
{
    // A 210 x 297 page with margins of 10 gives (10, 10, 200, 287).
    return {MarginLeft(), MarginTop(), DocWidth() - MarginRight(), DocHeight() - MarginBottom()};
}

// --- overrides -----------------------------------------------------------------------------

TFloatPoint TdtpPage::AdjustToGrid(const TFloatPoint& APoint) const
{
    // The test is written as a negation so that a NaN grid size, like zero or a negative one,
    // leaves the point alone. With a grid of 5, X = 13 gives 2.6, rounds to 3 and becomes 15.
    const float g = GridSize();
    if (!(g > 0))
        return APoint;
    return {float(RoundToEvenF(double(APoint.X) / g) * g),
            float(RoundToEvenF(double(APoint.Y) / g) * g)};
}

QString TdtpPage::GetName() const
{
    QString n = TdtpShape::GetName();
    if (!n.isEmpty())
        return n;
    // Built on each call and not stored, so the number follows the page when its index changes.
    return QStringLiteral("Page %1").arg(PageIndex() + 1);
}

void TdtpPage::SetDocHeight(float Value) { TdtpShape::SetDocHeight(Value); }

void TdtpPage::SetDocWidth(float Value) { TdtpShape::SetDocWidth(Value); }

void TdtpPage::SetModified(bool Value)
{
    TdtpShape::SetModified(Value);
    // Clearing the modified state leaves this flag set, because the thumbnail may still be out of
    // date.
    if (Value)
        FIsThumbnailModified = true;
}

void TdtpPage::SetDocBoundsAndAngle(float ALeft, float ATop, float AWidth, float AHeight,
                                    float AAngle)
{
    TdtpShape::SetDocBoundsAndAngle(ALeft, ATop, AWidth, AHeight, AAngle);
    TdtpDocument* doc = Document();
    // The base has already applied the new bounds, so the scroll area is worked out from them.
    if (doc && doc->CurrentPage() == this && !doc->IsPrinting())
        doc->UpdateScrollBounds();
}

void TdtpPage::AdjustLeftTop(float ALeft, float ATop)
{
    // Bypasses SetDocBoundsAndAngle, whose override would update the scroll bounds.
    StoreDocBounds(ALeft, ATop, DocWidth(), DocHeight());
}

void TdtpPage::LoadPageAsNeeded()
{
    // New pages start as loaded, so only one marked with SetIsLoaded(false) gets past this. The
    // flag is not set here: the load has to set it, or the next getter would load again.
    if (FIsLoaded || !Document())
        return;
    Document()->LoadPage(PageIndex());
}

} // namespace plakora
