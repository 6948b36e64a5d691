// The shape base: class registry, child list, change protocol and the undo recorders.
#include "engine/model/dtpShape.h"
#include "engine/render/dtpSampler.h"

#include "NumberText.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"

#include <algorithm>
#include <utility>

namespace plakora {

// --- class registry ------------------------------------------------------------------------

namespace {

// The vector is a local static, so it is built on first use and registration works even when it
// runs during static initialisation of another translation unit.
std::vector<TShapeClassHolder>& Registry()
{
    static std::vector<TShapeClassHolder> registry;
    return registry;
}

TPlaceholderFactory gPlaceholderFactory = nullptr;
TdtpShapeClass gPlaceholderClass = nullptr;

} // namespace

void RegisterShapeClass(TdtpShapeClass AClass)
{
    // Registering the same class again is ignored, but the test is on the class pointer: two
    // classes with one name would both be kept, and FindShapeClass returns the one registered
    // first.
    if (!AClass) return;
    auto& reg = Registry();
    for (const auto& h : reg)
        if (h.FClass == AClass) return;
    reg.push_back({AClass, QString::fromLatin1(AClass->ClassName)});
}

TdtpShapeClass FindShapeClass(const QString& AName)
{
    for (const auto& h : Registry())
        if (h.FClassName == AName) return h.FClass;
    // An unknown name gives the base class, not null, which lets CreateShapeByClassName call
    // Create on the result without a check.
    return TdtpShape::StaticClass();
}

std::unique_ptr<TdtpShape> CreateShapeByClassName(const QString& AName)
{
    return FindShapeClass(AName)->Create();
}

const std::vector<TShapeClassHolder>& RegisteredShapeClasses()
{
    return Registry();
}

void SetPlaceholderFactory(TPlaceholderFactory factory)
{
    gPlaceholderFactory = factory;
    gPlaceholderClass = nullptr;
    // One throwaway shape is created just to learn its class, which IsPlaceholder compares
    // against. A null factory, or one that returns null, leaves no placeholder class, and
    // IsPlaceholder then answers false for every shape.
    if (factory) {
        auto probe = factory();
        gPlaceholderClass = probe ? probe->ClassType() : nullptr;
    }
}

bool IsPlaceholder(const TdtpShape* shape)
{
    // The class must match exactly; a shape of a derived class does not count as a placeholder.
    return shape && gPlaceholderClass && shape->ClassType() == gPlaceholderClass;
}

DTP_IMPLEMENT_SHAPE_CLASS(TdtpShape)

// --- life cycle ----------------------------------------------------------------------------

TdtpShape::TdtpShape() = default;

// Children are freed with the list; the destructor notifies nobody: whoever frees a shape
// removes it from its parent first.
TdtpShape::~TdtpShape()
{
    // The children go while the tally they may report to is still there.
    FShapes.clear();
}

// --- child list ----------------------------------------------------------------------------

int32_t TdtpShape::GetShapeCount() const
{
    return static_cast<int32_t>(FShapes.size());
}

TdtpShape* TdtpShape::GetShape(int32_t Index) const
{
    if (Index < 0 || Index >= GetShapeCount()) return nullptr;
    return FShapes[size_t(Index)].get();
}

int32_t TdtpShape::Index() const
{
    return FParent ? FParent->ShapeIndexOf(this) : -1;
}

int32_t TdtpShape::ShapeIndexOf(const TdtpShape* Shape) const
{
    // A child knows its place; anything else is looked for.
    if (Shape && Shape->FIndexInParent >= 0 && size_t(Shape->FIndexInParent) < FShapes.size() &&
        FShapes[size_t(Shape->FIndexInParent)].get() == Shape)
        return Shape->FIndexInParent;
    // The scan covers a stored place that is stale or unset. A null Shape also ends here and gives
    // -1, because the list holds no null entries outside ShapeReorder.
    for (size_t i = 0; i < FShapes.size(); ++i)
        if (FShapes[i].get() == Shape) return static_cast<int32_t>(i);
    return -1;
}

int32_t TdtpShape::ShapeAdd(std::unique_ptr<TdtpShape> Shape)
{
    if (!Shape) return -1;
    // Recorded before the push, so the count is the place the new child will get: with 3 children
    // the undo command deletes index 3, which is also the value returned at the end.
    AddUndoInteger(cmdShapeDelete, QString(), GetShapeCount());
    TdtpShape* s = Shape.get();
    FShapes.push_back(std::move(Shape));
    // The place must be set before TallyJoin, because the tally keeps the selected children in
    // order of place.
    s->FIndexInParent = int32_t(FShapes.size() - 1);
    TallyJoin(s);
    s->SetDocument(FDocument);
    s->SetParent(this);
    Invalidate();
    Changed();
    return GetShapeCount() - 1;
}

void TdtpShape::ShapeInsert(int32_t Index, std::unique_ptr<TdtpShape> Shape)
{
    if (!Shape) return;
    // An index out of range is moved to the nearest end: with 3 children, -1 becomes 0 and 7
    // becomes 3. The undo command below needs this corrected value.
    Index = std::clamp<int32_t>(Index, 0, GetShapeCount());
    AddUndoInteger(cmdShapeDelete, QString(), Index);
    TdtpShape* s = Shape.get();
    FShapes.insert(FShapes.begin() + Index, std::move(Shape));
    // The new child and those behind it get their places before TallyJoin sorts the child in.
    // Inserting at 1 into 3 children renumbers 1 to 3.
    RenumberChildren(size_t(Index));
    TallyJoin(s);
    s->SetParent(this);
    s->SetDocument(FDocument);
    Invalidate();
    Changed();
}

void TdtpShape::ForgetInDocument(TdtpShape* Child)
{
    if (FDocument) FDocument->DoShapeDestroy(Child);
}

// Removes and frees one child. The undo record, the repaint and the deselection come first, while
// the child still has its parent and document; the parent, the tally and the document are told
// through those links. An index out of range does nothing.
void TdtpShape::ShapeDelete(int32_t Index)
{
    if (Index < 0 || Index >= GetShapeCount()) return;
    TdtpShape* child = FShapes[size_t(Index)].get();
    AddUndoShape(cmdShapeInsert, child);
    Invalidate();
    if (FDocument) {
        QStringList names;
        child->AddArchiveResourceNames(names);
        FDocument->DeleteTemporaryArchiveEntries(names);
    }
    // Deselecting needs the parent link and the child's entry in the list, since
    // ChildSelectionChanged ignores shapes that are not in it.
    child->SetSelected(false);
    ForgetInDocument(child);
    child->BeforeRemove();
    child->SetParent(nullptr);
    child->SetDocument(nullptr);
    // The child may have been moved by a handler; find it again before freeing it.
    Index = ShapeIndexOf(child);
    if (Index >= 0) {
        // The tally must let go of the child before the erase frees it, as it holds plain pointers
        // and reads the child's name.
        TallyLeave(child);
        FShapes.erase(FShapes.begin() + Index);
        RenumberChildren(size_t(Index));
    }
    Changed();
}

// Takes a child out without freeing it and hands ownership to the caller. A null or foreign shape
// returns null and changes nothing. Unlike ShapeDelete, it leaves the temporary archive entries
// alone, as the shape lives on.
std::unique_ptr<TdtpShape> TdtpShape::ShapeExtract(TdtpShape* Shape)
{
    if (!Shape) return nullptr;
    int32_t idx = ShapeIndexOf(Shape);
    if (idx < 0) return nullptr;
    AddUndoShape(cmdShapeInsert, Shape);
    Invalidate();
    Shape->SetSelected(false);
    // The document must not keep pointing at a shape that has left it.
    if (FDocument) FDocument->ForgetShapeReferences(Shape);
    Shape->SetParent(nullptr);
    Shape->SetDocument(nullptr);
    // The place is looked up again because the calls above can run handlers that change the list.
    // If the child is gone by then, the result is null, though Changed still runs.
    idx = ShapeIndexOf(Shape);
    std::unique_ptr<TdtpShape> out;
    if (idx >= 0) {
        TallyLeave(Shape);
        out = std::move(FShapes[size_t(idx)]);
        FShapes.erase(FShapes.begin() + idx);
        RenumberChildren(size_t(idx));
        out->FIndexInParent = -1;
    }
    Changed();
    return out;
}

int32_t TdtpShape::ShapeRemove(TdtpShape* Shape)
{
    if (!Shape) return -1;
    int32_t idx = ShapeIndexOf(Shape);
    if (idx >= 0) ShapeDelete(idx);
    // Returns the place the shape had before removal, or -1 when it was not a child.
    return idx;
}

void TdtpShape::ShapeExchange(int32_t i, int32_t j)
{
    int32_t n = GetShapeCount();
    if (i < 0 || j < 0 || i >= n || j >= n || i == j) return;
    TdtpShape* a = FShapes[size_t(i)].get();
    TdtpShape* b = FShapes[size_t(j)].get();
    // Both children leave the tally while their old places still hold and rejoin after the swap.
    // Changing a place while the child is in the ordered set would break the set's order, and
    // later lookups could miss it.
    TallyLeave(a);
    TallyLeave(b);
    std::swap(FShapes[size_t(i)], FShapes[size_t(j)]);
    std::swap(a->FIndexInParent, b->FIndexInParent);
    TallyJoin(a);
    TallyJoin(b);
    FShapes[size_t(i)]->Invalidate();
    FShapes[size_t(j)]->Invalidate();
    Changed();
}

void TdtpShape::ShapeReorder(const std::vector<TdtpShape*>& NewOrder)
{
    // NewOrder must be a permutation of the children. Equal size, every entry a child and no entry
    // twice together prove that; otherwise the call returns with nothing changed.
    if (NewOrder.size() != FShapes.size()) return;
    bool same = true;
    for (size_t i = 0; i < NewOrder.size(); ++i) {
        if (ShapeIndexOf(NewOrder[i]) < 0) return;
        for (size_t j = 0; j < i; ++j)
            if (NewOrder[j] == NewOrder[i]) return;
        same = same && FShapes[i].get() == NewOrder[i];
    }
    // The order already in force leaves no undo command and no change notice.
    if (same) return;
    // The old order is written down before the list is touched, as undo has to restore it.
    AddUndoCommand(cmdShapeOrder, QStringLiteral("ShapeOrder"), ChildOrderText());
    // A child that changes place is painted again where it is.
    for (size_t i = 0; i < NewOrder.size(); ++i)
        if (FShapes[i].get() != NewOrder[i]) NewOrder[i]->Invalidate();
    std::vector<std::unique_ptr<TdtpShape>> next;
    next.reserve(FShapes.size());
    for (TdtpShape* s : NewOrder) {
        // Entries already moved out are null by now, so the search passes over them. It always
        // finds s, because the checks above proved that each entry is a child and occurs once.
        auto it = std::find_if(FShapes.begin(), FShapes.end(),
                               [s](const std::unique_ptr<TdtpShape>& p) { return p.get() == s; });
        next.push_back(std::move(*it));
    }
    FShapes = std::move(next);
    // Every place may have changed: the selected children are ordered again.
    if (FTally) FTally->Selected.clear();
    // The selected set was emptied before this, since its order rests on the places rewritten
    // here. The background count depends on names alone and stays valid.
    RenumberChildren(0);
    for (const auto& c : FShapes)
        if (c->FSelected) Tally().Selected.insert(c.get());
    Changed();
}

// --- the children's tally ------------------------------------------------------------------

namespace {
// The child name that the Backgrounds tally counts. The match is exact, including case.
const QLatin1StringView kBackgroundName("tlo");
}

// Trades the whole child lists of two shapes. The tallies go with the lists they describe, and
// each child's place stays right because neither list changes its order. Only the parent pointers
// need resetting; no undo is recorded, nothing is repainted and the children's documents are left
// as they are.
void TdtpShape::SwapChildren(TdtpShape& Other)
{
    if (&Other == this) return;
    std::swap(FShapes, Other.FShapes);
    std::swap(FTally, Other.FTally);
    for (const auto& c : FShapes)
        c->FParent = this;
    for (const auto& c : Other.FShapes)
        c->FParent = &Other;
}

// The tally is created on first need, so a shape whose children are neither selected nor
// backgrounds carries none. Readers must allow for a null FTally, which means zero.
TdtpShape::TChildTally& TdtpShape::Tally()
{
    if (!FTally) FTally = std::make_unique<TChildTally>();
    return *FTally;
}

void TdtpShape::TallyJoin(TdtpShape* Child)
{
    if (Child->FSelected) Tally().Selected.insert(Child);
    if (Child->FName == kBackgroundName) ++Tally().Backgrounds;
}

// Call this while the child still has its old place and name; the set finds it by place and the
// count is lowered by name. A child that is not selected is simply not found in the set.
void TdtpShape::TallyLeave(TdtpShape* Child)
{
    if (!FTally) return;
    FTally->Selected.erase(Child);
    if (Child->FName == kBackgroundName) --FTally->Backgrounds;
}

void TdtpShape::RenumberChildren(size_t From)
{
    for (size_t i = From; i < FShapes.size(); ++i)
        FShapes[i]->FIndexInParent = int32_t(i);
}

void TdtpShape::ChildSelectionChanged(TdtpShape* Child, bool Selected)
{
    // A shape can point to a parent whose list does not hold it; such a shape must not enter the
    // tally. TallyJoin picks up its selection when it joins.
    if (ShapeIndexOf(Child) < 0) return;
    if (Selected)
        Tally().Selected.insert(Child);
    else if (FTally)
        FTally->Selected.erase(Child);
}

void TdtpShape::ChildNameChanged(const QString& Old, const QString& Now)
{
    // The difference is 1 when the child becomes a background, -1 when it stops being one and 0
    // otherwise, so an unrelated rename does not create a tally.
    const int32_t d = int32_t(Now == kBackgroundName) - int32_t(Old == kBackgroundName);
    if (d != 0) Tally().Backgrounds += d;
}

int32_t TdtpShape::SelectedChildCount() const
{
    return FTally ? int32_t(FTally->Selected.size()) : 0;
}

int32_t TdtpShape::BackgroundChildCount() const
{
    return FTally ? FTally->Backgrounds : 0;
}

TdtpShape* TdtpShape::TopSelectedChild() const
{
    // The set is ordered by place, so its last entry is the selected child with the highest index.
    return FTally && !FTally->Selected.empty() ? *FTally->Selected.rbegin() : nullptr;
}

// Lists the children's session references in list order, parted by spaces: children with
// references 12, 7 and 9 give "12 7 9". ShapeReorder stores this as the undo value.
QString TdtpShape::ChildOrderText() const
{
    QStringList refs;
    refs.reserve(qsizetype(FShapes.size()));
    for (const auto& c : FShapes)
        refs.append(QString::number(c->SessionRef()));
    return refs.join(QLatin1Char(' '));
}

void TdtpShape::ShapeClear()
{
    while (GetShapeCount() > 0)
        ShapeDelete(0);
}

void TdtpShape::Clear()
{
    BeginUpdate();
    try {
        // Deletes from the end and stops at the first auto-created child it meets, which stays
        // along with everything before it. With an auto-created child at 0 and two others behind
        // it, only those two go.
        for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
            if (FShapes[size_t(i)]->AutoCreated()) break;
            ShapeDelete(i);
        }
    } catch (...) {
        // The update count must come down on an exception too, or Changed would be held back from
        // then on.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TdtpShape::CreatePlaceholder()
{
    if (!gPlaceholderFactory) return;
    auto holder = gPlaceholderFactory();
    if (!holder) return;
    // The plain pointer is kept because ownership passes to the list in the next step. Place 0
    // matters: SetPlaceholderVisible looks only there.
    TdtpShape* h = holder.get();
    ShapeInsert(0, std::move(holder));
    h->SetDocSize(40, 30);
    h->SetAnchors({saSizeXProp, saSizeYProp, saLeftLock, saTopLock});
    // This mark makes Clear stop at the placeholder instead of deleting it.
    h->SetAutoCreated(true);
    FitToChildren();
}

void TdtpShape::SetPlaceholderVisible(bool Value)
{
    TdtpShape* first = GetShape(0);
    if (IsPlaceholder(first)) first->SetVisible(Value);
}

void TdtpShape::AssignEvents(const TdtpShape* Source)
{
    if (!Source) return;
    OnChange = Source->OnChange;
    OnResize = Source->OnResize;
    OnDblClick = Source->OnDblClick;
    // Children are paired by index up to the shorter list. A pair of different classes is skipped
    // with its whole subtree.
    int32_t n = std::min(GetShapeCount(), Source->GetShapeCount());
    for (int32_t i = 0; i < n; ++i) {
        TdtpShape* mine = GetShape(i);
        const TdtpShape* theirs = Source->GetShape(i);
        if (mine->ClassType() == theirs->ClassType()) mine->AssignEvents(theirs);
    }
}

void TdtpShape::AddArchiveResourceNames(QStringList& Names) const
{
    for (const auto& c : FShapes)
        c->AddArchiveResourceNames(Names);
}

// --- change protocol -----------------------------------------------------------------------

void TdtpShape::BeginUpdate()
{
    ++FUpdateCount;
}

void TdtpShape::EndUpdate()
{
    // The count drops before Changed is called, because Changed only puts the notice off again
    // while the count is above 0. Two nested BeginUpdate calls with three changes inside end in
    // one OnChange, at the outer EndUpdate.
    --FUpdateCount;
    if (FUpdateCount == 0 && FMustCallChanged) Changed();
    if (FUpdateCount < 0) throw EDtpError("EndUpdate called more often than BeginUpdate");
}

// Reports a change to OnChange and then to the document. While the document loads it does nothing.
// Inside an update the modified flag is still set at once, and only the notices wait for
// EndUpdate.
void TdtpShape::Changed()
{
    if (FDocument && FDocument->IsLoading()) return;
    SetModified(true);
    if (FUpdateCount > 0) {
        FMustCallChanged = true;
        return;
    }
    Fire(OnChange, this);
    if (FDocument) FDocument->DoShapeChanged(this);
    FMustCallChanged = false;
}

void TdtpShape::SetModified(bool Value)
{
    if (Value != FModified) {
        FModified = Value;
        // Clearing goes down to the children, and only when this shape was modified. Setting goes
        // the other way, up through the parents, and the topmost shape passes it to the document.
        if (!Value)
            for (const auto& c : FShapes)
                c->SetModified(false);
    }
    if (Value) {
        if (FParent)
            FParent->SetModified(true);
        else if (FDocument)
            FDocument->SetModified(true);
    }
}

void TdtpShape::SetSelected(bool Value)
{
    // AllowSelect only blocks selecting; a selected shape can always be deselected.
    if (Value && !FAllowSelect) return;
    if (Value == FSelected) return;
    FSelected = Value;
    // The parent's tally is brought up to date before the document is told, so that selection
    // handlers read the right counts.
    if (FParent) FParent->ChildSelectionChanged(this, Value);
    if (FDocument) FDocument->DoSelectionChanged();
    InvalidateSimple();
}

void TdtpShape::SetDocument(TdtpDocument* Value)
{
    if (Value == FDocument) return;
    FDocument = Value;
    // Each move into another document takes a new session reference from it, which undo commands
    // use to name the shape. Leaving a document keeps the old reference.
    if (Value) FSessionRef = Value->NewSessionRef();
    Invalidate();
    for (const auto& c : FShapes)
        c->SetDocument(Value);
}

// Sets only the link upward. The child list, places and tally belong to the parent's list methods,
// which call this as one of their steps.
void TdtpShape::SetParent(TdtpShape* Value)
{
    if (Value == FParent) return;
    FParent = Value;
    Invalidate();
}

QString TdtpShape::GetName() const
{
    return FName;
}

void TdtpShape::SetName(const QString& Value)
{
    if (Value == FName) return;
    const QString old = std::exchange(FName, Value);
    // A shape not yet in its parent's list is not counted there; TallyJoin counts it by its name
    // when it joins.
    if (FParent && FParent->ShapeIndexOf(this) >= 0) FParent->ChildNameChanged(old, FName);
    Changed();
}

void TdtpShape::SetAllowSelect(bool v)
{
    InvalidateSimple();
    FAllowSelect = v;
    InvalidateSimple();
}

void TdtpShape::SetAnchors(TShapeAnchors v)
{
    FAnchors = v;
    Changed();
}

void TdtpShape::SetGrouped(bool v)
{
    if (v == FGrouped) return;
    FGrouped = v;
    Refresh();
}

void TdtpShape::SetVisible(bool v)
{
    // A hidden shape must not stay selected, so it is deselected before it is hidden.
    if (!v) SetSelected(false);
    FVisible = v;
    Invalidate();
    Changed();
}

void TdtpShape::SetBHandleEdgeColor(uint32_t Value)
{
    if (Value != FBHandleEdgeColor) FBHandleEdgeColor = Value;
}

void TdtpShape::SetCacheDPM(float Value)
{
    if (Value != FCacheDpm) FCacheDpm = Value;
}

void TdtpShape::SetMasterAlpha(uint32_t Value)
{
    if (Value == FMasterAlpha) return;
    // The old value is recorded before it is overwritten, so that undo can restore it.
    AddUndoFloat(cmdSetProp, QStringLiteral("MasterAlpha"), double(FMasterAlpha));
    FMasterAlpha = Value;
    Invalidate();
    Changed();
}

void TdtpShape::DblClick()
{
    Fire(OnDblClick, this);
}

bool TdtpShape::GetHasEffects() const
{
    return FMirrored || FFlipped;
}

bool TdtpShape::IsEditing() const
{
    return FDocument && FDocument->State() == vsEdit && FDocument->EditedShape() == this;
}

float TdtpShape::ScreenDpm() const
{
    return FDocument ? FDocument->ScreenDpm() : DefaultDpm;
}

bool TdtpShape::ShowHint() const
{
    // The document decides until SetShowHint is called; from then on, or without a document, the
    // shape's own flag counts.
    if (FParentShowHint && FDocument) return FDocument->ShowHint();
    return FShowHint;
}

void TdtpShape::SetShowHint(bool v)
{
    FShowHint = v;
    FParentShowHint = false;
}

bool TdtpShape::UndoEnabled() const
{
    return FDocument && FDocument->UndoEnabled();
}

// --- undo recorders ------------------------------------------------------------------------

bool TdtpShape::RecordsUndo() const
{
    return FDocument && !FDocument->IsLoading();
}

void TdtpShape::AddUndoCommand(int32_t Command, const QString& Prop, const QString& Value)
{
    if (!RecordsUndo()) return;
    // The command names the shape by its session reference, not by a pointer, so it does not
    // depend on the shape object staying alive.
    auto cmd = std::make_unique<TdtpCommand>(static_cast<TdtpCommandType>(Command), FSessionRef,
                                             Prop, Value);
    FDocument->RecordCommand(std::move(cmd));
}

void TdtpShape::AddUndoFloat(int32_t Command, const QString& Prop, double Value)
{
    // Worded only when it is recorded.
    if (!RecordsUndo()) return;
    AddUndoCommand(Command, Prop, QString::fromStdString(FloatToTextSig(Value, 15)));
}

void TdtpShape::AddUndoInteger(int32_t Command, const QString& Prop, int32_t Value)
{
    // Tested here as well as in AddUndoCommand, to save making the text when nothing will be
    // recorded.
    if (!RecordsUndo()) return;
    AddUndoCommand(Command, Prop, IntToQText(Value));
}

void TdtpShape::AddUndoBoolean(int32_t Command, const QString& Prop, bool Value)
{
    if (!RecordsUndo()) return;
    AddUndoCommand(Command, Prop, BoolToText(Value));
}

void TdtpShape::AddUndoFontStyle(int32_t Command, const QString& Prop, uint8_t Style)
{
    AddUndoCommand(Command, Prop, FontStylesToText(Style));
}

void TdtpShape::AddUndoCalendarOptions(int32_t Command, const QString& Prop, uint16_t Options)
{
    AddUndoCommand(Command, Prop, CalendarOptionsToText(Options));
}

void TdtpShape::BeginUndo()
{
    if (FDocument) FDocument->BeginUndo();
}

void TdtpShape::EndUndo()
{
    if (FDocument) FDocument->EndUndo();
}

void TdtpShape::DisableUndo()
{
    if (FDocument) FDocument->DisableUndo();
}

void TdtpShape::EnableUndo()
{
    if (FDocument) FDocument->EnableUndo();
}

void TdtpShape::NextUndoNoRepeatedPropertyChange()
{
    if (FDocument) FDocument->NextUndoNoRepeatedPropertyChange();
}

// --- free helpers --------------------------------------------------------------------------

TFloatRect UnionFloatRect(const TFloatRect& A, const TFloatRect& B)
{
    // An empty rectangle gets no special treatment: joining (10, 10, 20, 20) with (0, 0, 0, 0)
    // gives (0, 0, 20, 20). Start a running union from a real rectangle.
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

TFloatPoint OffsetFloatPoint(const TFloatPoint& P, float dx, float dy)
{
    return {P.X + dx, P.Y + dy};
}

int32_t SignOf(int32_t Value)
{
    return Value > 0 ? 1 : (Value < 0 ? -1 : 0);
}

} // namespace plakora
