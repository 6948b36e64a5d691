// The sheets of the print preview as documents (see PreviewSheets.h).
#include "output/PreviewSheets.h"

#include "Bitmap32.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpTextBaseShape.h"
#include "platform/core/NamedText.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Keeps a document's Tag for the end of the object's life.
class TTagRestore
{
public:
    explicit TTagRestore(TdtpDocument& Doc) : FDoc(Doc), FTag(Doc.Tag()) {}
    ~TTagRestore() { FDoc.SetTag(FTag); }
    TTagRestore(const TTagRestore&) = delete;
    TTagRestore& operator=(const TTagRestore&) = delete;

private:
    TdtpDocument& FDoc;
    int32_t FTag;
};

bool Intersects(const TFloatRect& A, const TFloatRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// A card's box on a sheet covers whole device pixels (the pixels its paper fills, shared with
// a touching card), while its shapes keep their exact places. A plain fill whose side lies on
// the card's edge would then leave the part of the edge pixel between its side and the pixel's
// border to the card's paper, a light line between touching cards. Such a side is moved past
// the card's edge, which clips it there: the fill covers the edge pixels as the paper does.
// Only shapes that look the same when larger: unturned rectangles with a fill, no outline and
// no effects.
constexpr float kOnCardEdgeMm = 0.05f;

void ExtendPlainFillToCardEdges(TdtpShape& Shape, float PageWidth, float PageHeight)
{
    auto* r = dynamic_cast<TdtpRectangleShape*>(&Shape);
    if (!r || r->ClassType() != TdtpRectangleShape::StaticClass() || r->DocAngle() != 0 ||
        !r->UseFill() || r->UseOutline() || r->GetHasEffects())
        return;
    float l = r->DocLeft(), t = r->DocTop();
    float rt = l + r->DocWidth(), b = t + r->DocHeight();
    const float o = BackgroundOverhangMm;
    // A side on the edge or just past it (less than the overhang) goes to the overhang.
    const auto out = [&](float Side, float Edge, float Sign) {
        const float past = (Side - Edge) * Sign;
        return past >= -kOnCardEdgeMm && past < o ? Edge + Sign * o : Side;
    };
    l = out(l, 0, -1);
    t = out(t, 0, -1);
    rt = out(rt, PageWidth, 1);
    b = out(b, PageHeight, 1);
    if (l != r->DocLeft() || t != r->DocTop() || rt - l != r->DocWidth() || b - t != r->DocHeight())
        r->SetDocBounds(l, t, rt - l, b - t);
}

void PrepareShapeEffects(TdtpShape& Shape)
{
    auto* fx = dynamic_cast<TdtpEffectShape*>(&Shape);
    if (!fx) return;
    for (int32_t i = fx->EffectCount() - 1; i >= 0; --i) {
        TdtpEffect* e = fx->Effects(i);
        if (!e) continue;
        if (dynamic_cast<TdtpCMYKEffect*>(e)) e->SetEnabled(false);
        if (!e->Enabled()) fx->EffectDelete(i);
    }
}

// Renders a slot once at the document's render resolution, so that the shapes that cache
// build their caches; the pixels drawn are thrown away.
void RenderSlotCaches(TdtpDocument& Preview, TdtpPage& Slot)
{
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = 1.0f;
    ctx.CacheDpm = Preview.RenderDpm();
    ctx.Quality = TdtpStretchFilter(Preview.Quality());
    ctx.Background = 0xFFFFFFFF;
    const int32_t w = std::max(1, int32_t(std::ceil(Slot.DocWidth())));
    const int32_t h = std::max(1, int32_t(std::ceil(Slot.DocHeight())));
    TBitmap32 scratch(w, h);
    const TFloatRect r{Slot.DocLeft(), Slot.DocTop(), Slot.DocLeft() + float(w),
                       Slot.DocTop() + float(h)};
    const bool visible = Slot.Visible();
    Slot.SetVisible(true);
    try {
        Slot.PaintShapeTo(scratch, r, ctx, false);
    } catch (...) {
        Slot.SetVisible(visible);
        throw;
    }
    Slot.SetVisible(visible);
}

} // namespace

TSheetLayoutInput LayoutInputOf(const TPreviewLayoutRecord& Record, const TdtpDocument& Card,
                                double BleedMm, bool BackShown)
{
    const TdtpPage* p = Card.Pages(0);
    return LayoutInputOf(Record, p ? p->PageWidth() : 0, p ? p->PageHeight() : 0, BleedMm,
                         BackShown);
}

TSheetLayoutInput LayoutInputOf(const TPreviewLayoutRecord& Record, double PageWidthMm,
                                double PageHeightMm, double BleedMm, bool BackShown)
{
    TSheetLayoutInput in;
    in.paperName = Record.Paper.toStdString();
    in.landscape = Record.Landscape;
    in.mLeft = Record.MLeft;
    in.mTop = Record.MTop;
    in.bLeft = Record.BLeft;
    in.bTop = Record.BTop;
    in.gapX = Record.GX;
    in.gapY = Record.GY;
    in.numAcross = Record.NumAcross;
    in.numDown = Record.NumDown;
    in.singleWidthMm = Record.Width4;
    in.singleHeightMm = Record.Height3;
    in.pageWidthMm = PageWidthMm;
    in.pageHeightMm = PageHeightMm;
    in.bleedMm = BleedMm;
    in.backShown = BackShown;
    return in;
}

QString SlotName(int32_t K)
{
    return QStringLiteral("pkn") + QString::number(K);
}

// ---- the working copy ------------------------------------------------------------------------

std::unique_ptr<TdtpDocument> CreatePrintCopy(TdtpDocument& Main)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    Main.SaveToStream(buffer);
    buffer.seek(0);
    auto copy = std::make_unique<TdtpDocument>();
    copy->DisableUndo();
    copy->SetAutoPageUpdate(false);
    copy->LoadFromStream(buffer);
    PreparePrintCopy(*copy);
    return copy;
}

void PreparePrintCopy(TdtpDocument& Copy)
{
    TdtpUndoOff undo(&Copy);
    TdtpUpdateGroup update(Copy);
    for (int32_t i = 0; i < Copy.PageCount(); ++i) {
        TdtpPage* page = Copy.Pages(i);
        if (!page) continue;
        page->LoadPageAsNeeded();
        if (page->LoadFailed()) continue;
        const TFloatRect pageRect{0, 0, page->PageWidth(), page->PageHeight()};
        for (int32_t n = page->GetShapeCount() - 1; n >= 0; --n) {
            TdtpShape* s = page->GetShape(n);
            if (!s) continue;
            if (!s->Visible() || !Intersects(s->ParentRect(false), pageRect) ||
                s->Name() == PreviewNames::Outline) {
                page->ShapeDelete(n);
                continue;
            }
            const bool background = s->Name() == PreviewNames::Background && s->DocLeft() == 0 &&
                                    s->DocTop() == 0 && s->DocWidth() == page->PageWidth() &&
                                    s->DocHeight() == page->PageHeight();
            if (background)
                s->SetDocBounds(-BackgroundOverhangMm, -BackgroundOverhangMm,
                                page->PageWidth() + 2 * BackgroundOverhangMm,
                                page->PageHeight() + 2 * BackgroundOverhangMm);
            if (auto* t = dynamic_cast<TdtpTextBaseShape*>(s); t && t->Text().isEmpty())
                t->SetVisible(false);
            PrepareShapeEffects(*s);
            if (!background) ExtendPlainFillToCardEdges(*s, page->PageWidth(), page->PageHeight());
        }
    }
}

// ---- the preview document ------------------------------------------------------------------

void SetUpPreviewDocument(TdtpDocument& Preview)
{
    Preview.SetName(PreviewNames::Document);
    Preview.SetReadOnly(true);
    Preview.SetMode(vmBrowse);
    Preview.SetDevice(dtPrinter);
    Preview.SetColor(0x606060);
    Preview.SetAllowKeyInput(false);
    Preview.SetUseClipboard(false);
    Preview.SetUndoEnabled(false);
    Preview.SetStoreThumbnails(false);
    Preview.SetFontEmbedding(false);
    Preview.SetPaintEditBorder(false);
    Preview.SetAutoDeleteShape(false);
    Preview.SetGuidesVisible(false);
    // The sheets show their margins (the printer's) until the preview's first update hides
    // them.
    Preview.SetShowMargins(true);
    Preview.SetOptimizedPrinting(true);
    Preview.SetPrintQuality(pqDevice);
    Preview.SetPerformance(dpSpeedOverMemory);
}

void SizeSheets(TdtpDocument& Preview, const TSheetLayout& Layout)
{
    if (!Layout.ok) return;
    const float w = float(Layout.sheetWidthMm), h = float(Layout.sheetHeightMm);
    Preview.SetDefaultPageWidth(w);
    Preview.SetDefaultPageHeight(h);
    for (int32_t i = 0; i < Preview.PageCount(); ++i)
        if (TdtpPage* p = Preview.Pages(i)) {
            p->SetPageWidth(w);
            p->SetPageHeight(h);
        }
}

// ---- filling -------------------------------------------------------------------------------

void FillSheetCards(TdtpDocument& Preview, TdtpDocument& Copy, int32_t PageIndex,
                    const TSheetLayout& Layout,
                    const std::function<void(int32_t Done, int32_t Total)>& Progress)
{
    if (!Layout.ok) throw EDtpError(QString::fromStdString(Layout.error));
    TdtpPage* sheet = Preview.Pages(PageIndex);
    TdtpPage* card = Copy.Pages(PageIndex);
    if (!sheet || !card)
        throw EDtpError(NamedText(QStringLiteral("strSheetNoCardPage"),
                                  QStringLiteral("The sheet has no card page."), {}));
    card->LoadPageAsNeeded();

    TTagRestore tag(Preview);
    TdtpUndoOff undo(&Preview);
    TdtpUpdateGroup update(Preview);
    sheet->ShapeClear();
    sheet->SetName(PreviewNames::Sheet);

    // The card's shapes, copied one by one into one card that every slot shares; each slot
    // is the card page without them.
    const std::shared_ptr<TdtpPage> shapes = card->CopyShapesToCard(&Preview);
    auto templ = std::make_unique<TdtpPage>();
    templ->SetDocument(&Preview);
    templ->SetAsBinaryString(card->AsBinaryStringWithoutShapes());
    templ->SetName(QStringLiteral("pkn"));
    templ->SetTag(1);
    templ->SetVisible(true);
    templ->SetAllowSelect(false);
    const QByteArray image = templ->AsBinaryString();
    templ.reset();

    const int32_t total = Layout.SlotCount();
    const std::vector<TFloatPoint> places = SlotPlaces(Layout);
    for (size_t i = 0; i < Layout.sheetSlots.size(); ++i) {
        const TSheetSlot& slot = Layout.sheetSlots[i];
        auto p = std::make_unique<TdtpPage>();
        TdtpPage* P = p.get();
        p->SetVisible(false);
        sheet->ShapeInsert(0, std::move(p));
        P->SetAsBinaryString(image);
        P->SetName(SlotName(slot.k));
        P->SetDocPosition(places[i].X, places[i].Y);
        P->SetTag(1);
        P->SetAllowSelect(false);
        P->SetBHandleEdgeColor(0xFFFFFF);
        P->ShareShapesOf(shapes);
        if (slot.k == 1) {
            // The first copy builds the caches of the shared shapes; every later copy draws
            // the same shapes, caches and all.
            Preview.SetTag(DocumentTags::RenderToBufferOnly);
            RenderSlotCaches(Preview, *P);
            if (total == 1) Preview.SetTag(0);
        } else {
            Preview.SetTag(DocumentTags::CopyBufferOnly);
        }
        if (Progress) Progress(slot.k, total);
    }
    for (int32_t i = 0; i < sheet->GetShapeCount(); ++i)
        if (TdtpShape* s = sheet->GetShape(i)) s->SetVisible(true);
    // Every copy shows the same card: the sheet prints it once and copies it.
    const int64_t key = TdtpPage::NewCardKey();
    for (int32_t i = 0; i < sheet->GetShapeCount(); ++i)
        if (auto* p = dynamic_cast<TdtpPage*>(sheet->GetShape(i))) p->SetCardKey(key);
}

TdtpPage* SlotShape(const TdtpPage& Sheet, int32_t K)
{
    const QString name = SlotName(K);
    for (int32_t i = 0; i < Sheet.GetShapeCount(); ++i)
        if (auto* p = dynamic_cast<TdtpPage*>(Sheet.GetShape(i)); p && p->Name() == name) return p;
    return nullptr;
}

namespace {

// The sheet's slot pages by number (index K - 1), found in one pass over the sheet: a sheet of
// 100 x 100 slots is not searched once per slot.
std::vector<TdtpPage*> SlotShapes(const TdtpPage& Sheet, int32_t Count)
{
    std::vector<TdtpPage*> out(size_t(std::max(0, Count)), nullptr);
    const QString prefix = QStringLiteral("pkn"); // as SlotName writes them
    for (int32_t i = 0; i < Sheet.GetShapeCount(); ++i) {
        auto* p = dynamic_cast<TdtpPage*>(Sheet.GetShape(i));
        if (!p || !p->Name().startsWith(prefix)) continue;
        bool ok = false;
        const int32_t k = QStringView(p->Name()).mid(prefix.size()).toInt(&ok);
        // The first page of a name wins, as a search by name finds it; "pkn07" is no slot.
        if (ok && k >= 1 && k <= Count && p->Name() == SlotName(k) && !out[size_t(k - 1)])
            out[size_t(k - 1)] = p;
    }
    return out;
}

} // namespace

std::vector<bool> SlotStates(const TdtpPage& Sheet, int32_t Count)
{
    std::vector<bool> states(size_t(std::max(0, Count)), true);
    const std::vector<TdtpPage*> pages = SlotShapes(Sheet, Count);
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i]) states[i] = pages[i]->Visible();
    return states;
}

void SetSlotEnabled(TdtpDocument& Preview, int32_t K, bool Enabled)
{
    const QString name = SlotName(K);
    TdtpUpdateGroup update(Preview);
    for (int32_t i = 0; i < Preview.PageCount(); ++i) {
        TdtpPage* sheet = Preview.Pages(i);
        if (!sheet) continue;
        for (int32_t j = 0; j < sheet->GetShapeCount(); ++j)
            if (TdtpShape* s = sheet->GetShape(j); s && s->Name() == name) s->SetVisible(Enabled);
    }
}

std::vector<TFloatPoint> SlotPlaces(const TSheetLayout& Layout)
{
    const double pw = Layout.pageWidthMm, ph = Layout.pageHeightMm;
    const size_t nx = size_t(std::max(1, Layout.nx));
    const std::vector<TSheetSlot>& list = Layout.sheetSlots;
    // A slot starts at its neighbour's far edge when the layout puts it there (no gap).
    const auto touches = [](double Place, double FarEdge) {
        return std::fabs(Place - FarEdge) < 1e-6;
    };
    std::vector<TFloatPoint> places(list.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const TSheetSlot& s = list[i];
        // Slots run row by row: the left neighbour is the one before, the upper one a row back.
        places[i] = {float(s.xMm), float(s.yMm)};
        if (s.column > 0 && touches(s.xMm, list[i - 1].xMm + pw))
            places[i].X = places[i - 1].X + float(pw);
        if (s.row > 0 && i >= nx && touches(s.yMm, list[i - nx].yMm + ph))
            places[i].Y = places[i - nx].Y + float(ph);
    }
    return places;
}

void PlaceSlots(TdtpPage& Sheet, const TSheetLayout& Layout)
{
    const std::vector<TdtpPage*> pages = SlotShapes(Sheet, Layout.SlotCount());
    const std::vector<TFloatPoint> places = SlotPlaces(Layout);
    for (size_t i = 0; i < Layout.sheetSlots.size(); ++i) {
        const int32_t k = Layout.sheetSlots[i].k;
        if (k >= 1 && k <= int32_t(pages.size()))
            if (TdtpPage* p = pages[size_t(k - 1)]) p->SetDocPosition(places[i].X, places[i].Y);
    }
}

// ---- cut marks -----------------------------------------------------------------------------

void RemoveCutMarks(TdtpPage& Sheet)
{
    for (int32_t i = Sheet.GetShapeCount() - 1; i >= 0; --i)
        if (TdtpShape* s = Sheet.GetShape(i); s && s->Name() == PreviewNames::CutMarks)
            Sheet.ShapeDelete(i);
}

void DrawCutMarks(TdtpDocument& Preview, const TSheetLayout& Layout, int32_t Style, uint32_t Color,
                  const std::vector<bool>& Enabled)
{
    TdtpPage* front = Preview.Pages(0);
    if (!front) return;
    TdtpUndoOff undo(&Preview);
    TdtpUpdateGroup update(Preview);
    RemoveCutMarks(*front);
    const TCutMarks marks = ComputeCutMarks(Layout, Style, Enabled);
    for (const TCutLine& l : marks.lines) {
        auto line = std::make_unique<TdtpLineShape>();
        line->SetPoint(0, {float(l.x1), float(l.y1)});
        line->SetPoint(1, {float(l.x2), float(l.y2)});
        line->SetLineWidth(0.1f);
        line->SetFillColor(TColor(Color));
        line->SetName(PreviewNames::CutMarks);
        line->SetAllowSelect(false);
        front->ShapeAdd(std::move(line));
    }
    for (const TSheetRectMm& r : marks.frames) {
        auto frame = std::make_unique<TdtpRectangleShape>();
        frame->SetDocBounds(float(r.left), float(r.top), float(r.width), float(r.height));
        frame->SetUseFill(false);
        frame->SetOutlineWidth(0.1f);
        frame->SetOutlineColor(TColor(Color));
        frame->SetName(PreviewNames::CutMarks);
        frame->SetAllowSelect(false);
        front->ShapeAdd(std::move(frame));
    }
}

void RecolorCutMarks(TdtpDocument& Preview, uint32_t Color)
{
    TdtpPage* page = Preview.CurrentPage();
    if (!page) return;
    TdtpUndoOff undo(&Preview);
    TdtpUpdateGroup update(Preview);
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
        TdtpShape* s = page->GetShape(i);
        if (!s || s->Name() != PreviewNames::CutMarks) continue;
        if (auto* line = dynamic_cast<TdtpLineShape*>(s))
            line->SetFillColor(TColor(Color));
        else if (auto* rect = dynamic_cast<TdtpRectangleShape*>(s))
            rect->SetOutlineColor(TColor(Color));
    }
}

// ---- another document in a slot ------------------------------------------------------------

void PutDocumentIntoSlots(TdtpDocument& Preview, TdtpDocument& Loaded, const QString& SlotName)
{
    TdtpPage* source = Loaded.Pages(0);
    if (!source)
        throw EDtpError(NamedText(QStringLiteral("strDocumentNoPage"),
                                  QStringLiteral("The document has no page."), {}));
    source->LoadPageAsNeeded();
    const QByteArray image = source->AsBinaryString();
    TdtpUndoOff undo(&Preview);
    TdtpUpdateGroup update(Preview);
    // The slots of that name show the same card, another than the other slots show.
    const int64_t key = TdtpPage::NewCardKey();
    for (int32_t i = 0; i < Preview.PageCount(); ++i) {
        TdtpPage* sheet = Preview.Pages(i);
        if (!sheet) continue;
        for (int32_t j = 0; j < sheet->GetShapeCount(); ++j) {
            auto* slot = dynamic_cast<TdtpPage*>(sheet->GetShape(j));
            if (!slot || slot->Name() != SlotName) continue;
            const float left = slot->DocLeft(), top = slot->DocTop();
            const bool visible = slot->Visible();
            slot->ShapeClear();
            slot->SetAsBinaryString(image);
            slot->SetName(SlotName);
            slot->SetDocPosition(left, top);
            slot->SetVisible(visible);
            slot->SetTag(1);
            slot->SetAllowSelect(false);
            slot->SetCardKey(key);
        }
    }
}

} // namespace plakora
