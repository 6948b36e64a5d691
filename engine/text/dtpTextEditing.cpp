// In-place editing of a text shape: the edit session, keys and mouse, the caret geometry and
// its movement across lines, and the caret, selection bands and edit frame painted by the view
// over the page. An empty text that loses the selection asks the view to remove it once the
// current event is over.
#include "engine/text/dtpTextBaseShape.h"

#include "Rounding.h"
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpDocument.h"
#include "engine/text/dtpBorderPainter.h"
#include "engine/text/dtpLineEdit.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Windows virtual-key codes, the form in which KeyDown and CaretPositionFor receive their Key.
constexpr uint16_t vkCancel = 3, vkTab = 9, vkReturn = 13, vkEscape = 27, vkEnd = 35, vkHome = 36,
                   vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkExecute = 43, vkF2 = 113;
constexpr int32_t kCaretInterval = 400; // ms
constexpr int32_t crIBeam = -4;

QPoint Rounded(const TFloatPoint& P)
{
    return {Round(P.X), Round(P.Y)};
}

} // namespace

// Counts the calls into the line editor that are running.
class TdtpTextBaseShape::TLineEditCall
{
public:
    // Calls can nest, so the shape keeps a count and not a flag. EditClose reads it to learn
    // whether the editor is still on the call stack.
    explicit TLineEditCall(TdtpTextBaseShape& S) : FShape(S) { ++FShape.FLineEditCalls; }
    ~TLineEditCall()
    {
        // Only the outermost call frees an editor that EditClose set aside: with two calls nested,
        // the inner one takes the count from 2 to 1 and leaves the editor alive for the outer one.
        if (--FShape.FLineEditCalls == 0) FShape.FRetiredLineEdit.reset();
    }
    TLineEditCall(const TLineEditCall&) = delete;
    TLineEditCall& operator=(const TLineEditCall&) = delete;

private:
    TdtpTextBaseShape& FShape;
};

// --- the session ---------------------------------------------------------------------------

void TdtpTextBaseShape::Edit()
{
    // EditClose(false) puts this text back, so it is stored before a refused edit can be closed as
    // well.
    FBackupText = FText;
    if (!AllowEdit()) {
        DocumentEditClose(Document(), false);
        return;
    }
    BuildCaretPositions();
    // The timer and the editor are made only when missing, so a second Edit() during a session
    // keeps the running ones with their caret and selection.
    if (!FCaretTimer) {
        FCaretTimer = std::make_unique<QTimer>();
        FCaretTimer->setInterval(kCaretInterval);
        QObject::connect(FCaretTimer.get(), &QTimer::timeout, [this] { CaretTimerTick(); });
        FCaretTimer->start();
        FCaretBlinkState = false;
    }
    if (!FLineEdit) {
        FLineEdit = std::make_unique<TdtpLineEdit>();
        FLineEdit->SetMultiLine(FMultiLine);
        FLineEdit->SetMaxTextLength(TextLimits::MaxTextLength);
        if (FMultiLine)
            FLineEdit->OnCaretPosition = [this](TdtpLineEdit*, int32_t Pos, uint16_t Key) {
                return CaretPositionFor(Pos, Key);
            };
        FLineEdit->SetText(FText);
        // Attached only after the text is loaded, so that loading it does not come back through
        // LineEditChanged as if the user had typed.
        FLineEdit->OnChanged = [this](TdtpLineEdit*) { LineEditChanged(); };
        FLineEdit->SelectAll();
        FAllSelected = true;
    }
    if (FPaintEditBorder) EnsureEditBorder();
    Invalidate();
}

void TdtpTextBaseShape::EditClose(bool Accept)
{
    if (!Accept) SetText(FBackupText);
    FCaretTimer.reset();
    // The editor may be the one reporting the change that ended the edit: then it goes when
    // that call has returned.
    if (FLineEdit) {
        // An editor set aside still finishes its running call. Without its callbacks it can no
        // longer reach the shape during that time.
        FLineEdit->OnChanged = nullptr;
        FLineEdit->OnCaretPosition = nullptr;
        if (FLineEditCalls > 0)
            FRetiredLineEdit = std::move(FLineEdit);
        else
            FLineEdit.reset();
    }
    // The cache made while typing is coarser than the shape's own.
    InvalidateCache();
    Invalidate();
}

void TdtpTextBaseShape::LineEditChanged()
{
    if (!FLineEdit) return;
    SetText(FLineEdit->Text());
    // Tested again because the session may have ended inside SetText, and EditClose leaves
    // FLineEdit empty.
    if (!FLineEdit) return;
    SetSelStart(FLineEdit->SelStart());
    SetSelLength(FLineEdit->SelLength());
    UpdateCaretIndex(FLineEdit->CaretIndex());
    BuildCaretPositions();
    // The caret shows at once after every change, and blinks on from there.
    FCaretBlinkState = true;
    // Starting a running timer begins its interval anew, so the caret stays visible for a full 400
    // ms after the last change.
    if (FCaretTimer) FCaretTimer->start();
}

void TdtpTextBaseShape::UpdateCaretIndex(int32_t Value)
{
    if (Value == FCaretIndex) return;
    FCaretIndex = Value;
    Invalidate();
}

void TdtpTextBaseShape::CaretTimerTick()
{
    FCaretBlinkState = !FCaretBlinkState;
    InvalidateSimple();
}

// --- keys and mouse ------------------------------------------------------------------------

void TdtpTextBaseShape::KeyDown(uint16_t& Key, uint32_t Shift)
{
    // The keys that end the edit are taken out before the editor sees them: Cancel and Escape drop
    // the changes, Tab, Return, Execute and F2 keep them. TdtpMemoShape sends Return straight to
    // EditorKeyDown, so there it breaks the line.
    switch (Key) {
    case vkCancel:
    case vkEscape:
        DocumentEditClose(Document(), false);
        return;
    case vkTab:
    case vkReturn:
    case vkExecute:
    case vkF2:
        DocumentEditClose(Document(), true);
        return;
    default:
        EditorKeyDown(Key, Shift);
    }
}

void TdtpTextBaseShape::EditorKeyDown(uint16_t& Key, uint32_t Shift)
{
    // Must stand before the editor is used: a key can change the text and so end the session, and
    // the editor then has to live until ProcessKeyDown returns.
    TLineEditCall call(*this);
    if (FLineEdit) FLineEdit->ProcessKeyDown(Key, Shift);
}

void TdtpTextBaseShape::KeyPress(QChar& Key)
{
    TLineEditCall call(*this);
    if (FLineEdit) FLineEdit->ProcessKeyPress(Key);
}

void TdtpTextBaseShape::KeyUp(uint16_t& Key, uint32_t Shift)
{
    TLineEditCall call(*this);
    if (FLineEdit) FLineEdit->ProcessKeyUp(Key, Shift);
}

void TdtpTextBaseShape::MouseDown(bool Left, bool, bool, bool, int32_t X, int32_t Y)
{
    if (!IsEditing() || !FLineEdit) return;
    if (GetHitTestInfoAt({X, Y}) == htNone) {
        // A click beside the text ends the edit and keeps the text.
        DocumentEditClose(Document(), true);
        return;
    }
    if (!Left) return;
    TLineEditCall call(*this);
    // The notification is taken off while text, selection and caret are set one after the other.
    // Otherwise LineEditChanged could copy a half-set state into the shape; it runs once at the
    // end instead.
    TdtpLineEditEvent notify = std::move(FLineEdit->OnChanged);
    FLineEdit->OnChanged = nullptr;
    FLineEdit->SetText(FText);
    FLineEdit->UnSelectAll();
    // CharIndexAt gives -1 when the point is on no line. The editor then keeps its own caret,
    // which LineEditChanged copies back to the shape.
    const int32_t c = std::min(CharIndexAt(X, Y), int32_t(FText.size()));
    UpdateCaretIndex(c);
    if (c != -1) FLineEdit->SetCaretIndex(c);
    FLineEdit->OnChanged = std::move(notify);
    LineEditChanged();
}

void TdtpTextBaseShape::MouseMove(bool Left, bool, bool, bool, int32_t X, int32_t Y)
{
    if (!IsEditing() || !FLineEdit) return;
    TdtpDocument* doc = Document();
    if (GetHitTestInfoAt({X, Y}) == htNone) {
        doc->SetWindowsCursor(EngineCursors::crDefault);
        return;
    }
    doc->SetWindowsCursor(crIBeam);
    if (!Left) return;
    if (FAllSelected) {
        // The first drag after everything was selected only ends that state.
        FAllSelected = false;
        return;
    }
    const int32_t c = CharIndexAt(X, Y);
    if (c == -1) return;
    TLineEditCall call(*this);
    TdtpLineEdit& e = *FLineEdit;
    const int32_t caret = e.CaretIndex();
    // With nothing selected, the selection starts at the caret, so the place where the drag began
    // becomes its fixed end.
    if (e.SelLength() == 0) e.SetSelStart(caret);
    const int32_t delta = c - caret;
    // The end of the selection at the caret follows the mouse and the other stays. A caret at 5
    // without selection, dragged to 8, gives start 8 and length -3, which the swap below turns
    // into start 5, length 3. Selection 3 to 7 with the caret at 7, dragged to 1, gives length -2,
    // then start 1, length 2.
    if (e.SelStart() == caret) {
        e.SetSelStart(e.SelStart() + delta);
        e.SetSelLength(e.SelLength() - delta);
    } else if (e.SelStart() + e.SelLength() == caret) {
        e.SetSelLength(e.SelLength() + delta);
    }
    if (e.SelLength() < 0) {
        e.SetSelStart(e.SelStart() + e.SelLength());
        e.SetSelLength(-e.SelLength());
    }
    if (c != caret)
        e.SetCaretIndex(c);
    else
        LineEditChanged();
}

void TdtpTextBaseShape::MouseDblClick(bool Left, bool, bool, bool, int32_t, int32_t)
{
    if (!IsEditing() || !FLineEdit || !Left) return;
    TLineEditCall call(*this);
    FLineEdit->SelectAll();
}

void TdtpTextBaseShape::SetSelected(bool Value)
{
    const bool was = Selected();
    TdtpEffectShape::SetSelected(Value);
    // Selected() is read back because the base class decides whether the change took place. The
    // lambda tests the text again when it is run, as text may have arrived by then, and it
    // captures nothing, so it holds no pointer to this shape.
    if (was && !Selected() && FText.isEmpty() && Document() && Document()->View())
        Document()->View()->PostAutoDeleteShape(SessionRef(), [](const TdtpShape& S) {
            const auto* text = dynamic_cast<const TdtpTextBaseShape*>(&S);
            return text && text->Text().isEmpty();
        });
}

// --- caret geometry ------------------------------------------------------------------------

void TdtpTextBaseShape::BuildCaretPositions()
{
    // One caret place before each character and one after the last: "ab" has the places 0, 1 and
    // 2.
    const size_t n = size_t(FText.size()) + 1;
    TdtpDocument* doc = Document();
    const float scale = doc ? doc->RenderDpm() : 0;
    // The positions depend only on the text, the layout and the resolution.
    if (FCaretStamp == FLayoutStamp && FCaretScale == scale && FCaretPositions.size() == n &&
        FCaretSpans.size() == n)
        return;
    FCaretStamp = FLayoutStamp;
    FCaretScale = scale;
    FCaretPositions.assign(n, TFloatPoint{0, 0});
    // -1 marks a place on no line. In the multi-line text "ab\r\ncd" the spans own places 0 to 2
    // and 4 to 6, and place 3, inside the line break, stays -1.
    FCaretSpans.assign(n, -1);
    if (FText.isEmpty() || !doc || !(scale > 0)) return;
    PrepareCaretFont(scale);
    const int32_t len = int32_t(FText.size());
    for (int32_t j = 0; j < SpanCount(); ++j) {
        TdtpTextSpan* s = FSpans[size_t(j)].get();
        // Comes before the loop, which turns the X measured from the span's own start into one in
        // the shape. Spans are taken in order because the bitmap text carries its fitted font from
        // one to the next.
        MeasureSpanCarets(s, scale);
        for (int32_t k = 0; k <= s->CharCount(); ++k) {
            const int32_t i = s->CharPos() - 1 + k;
            if (i < 0 || i > len) continue;
            FCaretPositions[size_t(i)].X += s->Left();
            FCaretPositions[size_t(i)].Y = s->Top();
            // Where a word is cut between two lines, one place ends the first and starts the
            // second. The later span overwrites it, so the caret shows at the start of the lower
            // line.
            FCaretSpans[size_t(i)] = j;
        }
    }
}

int32_t TdtpTextBaseShape::NearestCaretInSpan(int32_t SpanIndex, int32_t Index) const
{
    const TdtpTextSpan* s = Spans(SpanIndex);
    if (!s || s->CharCount() < 0) return -1;
    if (Index < 0 || Index >= int32_t(FCaretPositions.size())) return -1;
    const float x = FCaretPositions[size_t(Index)].X;
    int32_t best = -1;
    float bestDist = 0;
    for (int32_t k = 0; k <= s->CharCount(); ++k) {
        const int32_t i = s->CharPos() - 1 + k;
        if (i < 0 || i >= int32_t(FCaretPositions.size())) continue;
        const float d = std::fabs(FCaretPositions[size_t(i)].X - x);
        // The strict comparison keeps the earlier place when two are equally near.
        if (best == -1 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

int32_t TdtpTextBaseShape::CaretPositionFor(int32_t Index, uint16_t Key) const
{
    const int32_t len = int32_t(FText.size());
    const auto spanOf = [&](int32_t i) {
        return i >= 0 && i < int32_t(FCaretSpans.size()) ? FCaretSpans[size_t(i)] : -1;
    };
    const int32_t line = spanOf(Index);
    const TdtpTextSpan* s = Spans(line);
    switch (Key) {
    case vkEnd:
        // CharPos counts from 1 and caret places from 0. A span with CharPos 5 and two characters
        // has Home at 4 and End at 6.
        return s ? s->CharPos() + s->CharCount() - 1 : Index;
    case vkHome:
        return s ? s->CharPos() - 1 : Index;
    case vkLeft: {
        int32_t i = std::max(0, Index - 1);
        // Steps over places on no line: in "ab\r\ncd" Left from 4 passes 3 and stops at 2. Place 0
        // ends the search even if no span owns it.
        while (spanOf(i) == -1 && i != 0)
            --i;
        return i;
    }
    case vkRight: {
        int32_t i = std::min(len, Index + 1);
        while (spanOf(i) == -1 && i != len)
            ++i;
        return i;
    }
    case vkUp:
    case vkDown: {
        if (!s) return Index;
        const int32_t r = NearestCaretInSpan(line + (Key == vkUp ? -1 : 1), Index);
        // -1 means there is no caret place to go to on that line, and the caret stays where it is.
        return r == -1 ? Index : r;
    }
    default:
        return Index;
    }
}

int32_t TdtpTextBaseShape::CharIndexAt(int32_t X, int32_t Y) const
{
    if (!IsEditing()) return -1;
    TFloatPoint p = ScreenToShape({X, Y});
    // Caret positions are stored unmirrored, so the point is turned back before it is compared
    // with them.
    if (Mirrored()) p.X = DocWidth() - p.X;
    const float advance = GetLineAdvance();
    const TdtpTextSpan* s = nullptr;
    // Takes the first line whose lower edge is below the point, which relies on tops rising from
    // span to span. With tops 0 and 5 and an advance of 5, Y 7 finds the second line, Y -1 the
    // first and Y 12 none.
    for (const auto& span : FSpans)
        if (span->Top() + advance > p.Y) {
            s = span.get();
            break;
        }
    if (!s) return -1;
    int32_t best = -1;
    float bestDist = 0;
    for (int32_t k = 0; k <= s->CharCount(); ++k) {
        const int32_t i = s->CharPos() - 1 + k;
        if (i < 0 || i >= int32_t(FCaretPositions.size())) continue;
        const float d = std::fabs(FCaretPositions[size_t(i)].X - p.X);
        if (best == -1 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

// --- painting while editing ----------------------------------------------------------------

float TdtpTextBaseShape::DrawnCaretX(int32_t Index) const
{
    const float x = FCaretPositions[size_t(Index)].X;
    return Mirrored() ? DocWidth() - x : x;
}

bool TdtpTextBaseShape::CaretScreenLine(TPoint& From, TPoint& To) const
{
    // An index equal to the text's length is valid: it is the place after the last character.
    if (FCaretIndex < 0 || FCaretIndex > FText.size() ||
        size_t(FCaretIndex) >= FCaretPositions.size())
        return false;
    const TFloatPoint p{DrawnCaretX(FCaretIndex), FCaretPositions[size_t(FCaretIndex)].Y};
    const TFloatPoint a = ShapeToScreen(p);
    const TFloatPoint b = ShapeToScreen({p.X, p.Y + GetLineAdvance()});
    From = {Round(a.X), Round(a.Y)};
    To = {Round(b.X), Round(b.Y)};
    return true;
}

void TdtpTextBaseShape::EnsureEditBorder()
{
    if (!FEditBorder) {
        FEditBorder = std::make_unique<TdtpBorderPainter>();
        // A wider curb is kept. SetPaintEditBorder takes the curb away again only if it is exactly
        // 2.
        if (CurbLeft() < 2) SetCurbSize(2);
        InvalidateSimple();
        FEditBorder->SetShape(this);
    }
    FEditBorder->CreateCorners();
}

void TdtpTextBaseShape::SetPaintEditBorder(bool Value)
{
    if (Value == FPaintEditBorder) return;
    FPaintEditBorder = Value;
    // Before the first border exists only the flag is stored; EnsureEditBorder sets the curb when
    // it makes the border.
    if (!FEditBorder) return;
    if (Value && CurbLeft() < 2)
        SetCurbSize(2);
    else if (!Value && CurbLeft() == 2)
        SetCurbSize(0);
}

void TdtpTextBaseShape::PaintSelectionBand(QPainter& Canvas, int32_t A, int32_t B) const
{
    // A and B must lie on the same line, since the band takes its height from A alone.
    const float xa = DrawnCaretX(A), xb = DrawnCaretX(B);
    const float ya = FCaretPositions[size_t(A)].Y, yb = ya + GetLineAdvance();
    QPolygon band;
    for (const TFloatPoint& p : {TFloatPoint{xa, ya}, TFloatPoint{xa, yb}, TFloatPoint{xb, yb},
                                 TFloatPoint{xb, ya}, TFloatPoint{xa, ya}})
        band << Rounded(ShapeToScreen(p));
    Canvas.drawPolygon(band);
}

void TdtpTextBaseShape::PaintSelectionRuns(QPainter& Canvas, int32_t From, int32_t To) const
{
    const int32_t last = std::min<int32_t>(To, int32_t(FCaretSpans.size()) - 1);
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(QBrush(QColor(128, 128, 128), Qt::DiagCrossPattern));
    int32_t a = From;
    while (a < last) {
        const int32_t line = FCaretSpans[size_t(a)];
        int32_t b = a;
        // Finds the last place on the same line as a. For all of "ab\r\ncd" this gives the bands 0
        // to 2 and 4 to 6, while place 3 is a run of its own without a band.
        while (b < last && FCaretSpans[size_t(b) + 1] == line)
            ++b;
        if (a < b && line != -1 && FText.at(b - 1) != u'\r') PaintSelectionBand(Canvas, a, b);
        a = b + 1;
    }
    Canvas.restore();
}

void TdtpTextBaseShape::PaintSelectionBorder(QPainter& Canvas)
{
    if (!IsEditing()) {
        TdtpEffectShape::PaintSelectionBorder(Canvas);
        return;
    }
    if (FPaintEditBorder) {
        EnsureEditBorder();
        FEditBorder->PaintBorder(Canvas);
    }
    // Returns at once unless the layout or the resolution has changed, so it can be called on each
    // paint.
    BuildCaretPositions();
    const int32_t len = int32_t(FText.size());
    // A selection that does not lie wholly inside the text is not drawn, which keeps the indices
    // used for the bands in range.
    if (FSelStart >= 0 && FSelStart < len && FSelLength > 0 && FSelStart + FSelLength <= len)
        PaintSelectionRuns(Canvas, FSelStart, FSelStart + FSelLength);
    TPoint from, to;
    if (FCaretBlinkState && CaretScreenLine(from, to)) {
        Canvas.save();
        QPen pen(QColor(0, 0, 128), 2);
        Canvas.setPen(pen);
        Canvas.drawLine(QPoint(from.X, from.Y), QPoint(to.X, to.Y));
        Canvas.restore();
    }
}

} // namespace plakora
