// The effect shape: its effect list, the effect chain over the cache, effect XML, and the undo
// commands of effects with their replay.
#include "engine/effects/dtpEffectShape.h"

#include "engine/storage/dtpBinaryImage.h"

#include "Bitmap32.h"
#include "NumberText.h"
#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/storage/dtpStreamBlocks.h"
#include "engine/storage/sdStorage.h"

#include <algorithm>

namespace plakora {

// Keeps a shape's effects as an owned list and runs them in list order over the cached rendering.
// List edits share one sequence: Invalidate, record the command that reverses the edit, change the
// list, then Refresh and Changed. Replaying a command goes through the same public list methods,
// so a replay can record its own counterpart when the document records commands. Effects are
// rebuilt from XML or from a binary image by creating the class first and reading its properties
// once it is in the list; commands find effects by their lasting number, with the index as
// fallback.
DTP_IMPLEMENT_SHAPE_CLASS(TdtpEffectShape)

void RegisterEffectShapeClasses()
{
    RegisterShapeClass(TdtpEffectShape::StaticClass());
    RegisterShapeClass(TdtpGroupShape::StaticClass());
    RegisterEngineEffectClasses();
}

namespace {

// Whether an effect read as a plain TdtpEffect really is one, or stands for a class this
// program does not know.
bool StandsForUnknownClass(const TdtpEffect& e, const QString& storedName)
{
    // Both tests are needed. An unregistered name such as "TdtpFooEffect" makes FindEffectClass
    // fall back to TdtpEffect, so the type is the base while the names differ: true. An effect
    // really stored as TdtpEffect matches on both: false.
    return e.ClassType() == TdtpEffect::StaticClass() &&
           storedName != QLatin1String(TdtpEffect::StaticClass()->ClassName);
}

QByteArray RefStream(int32_t ref)
{
    QByteArray s;
    WriteInt32(s, ref);
    return s;
}

// The effect number at the end of a command's stream (0 when there is none).
int32_t TrailingRef(TBlockReader& r)
{
    // Commands put the number after everything else, so this must be called once the preceding
    // blocks are read. With fewer than 4 bytes left it returns 0, which EffectByRef never matches.
    return r.Remaining() >= 4 ? r.ReadInt32() : 0;
}

} // namespace

TdtpEffectShape::TdtpEffectShape() = default;

TdtpEffectShape::~TdtpEffectShape()
{
    // The effects are freed only after this body, when the list member is destroyed; clearing the
    // parent first keeps them from reaching a shape that is already being torn down.
    for (auto& e : FEffects)
        e->SetParent(nullptr);
}

// --- the list ------------------------------------------------------------------------------

TdtpEffect* TdtpEffectShape::Effects(int32_t Index) const
{
    // Index -1, as EffectIndexOf returns it for a missing effect, is thus accepted and gives
    // nullptr; EffectDelete and PerformCommand rely on that.
    if (Index < 0 || Index >= EffectCount()) return nullptr;
    return FEffects[size_t(Index)].get();
}

// Compares addresses only and never reads through AEffect, so callers may ask about a pointer
// whose effect has just been refused and freed.
int32_t TdtpEffectShape::EffectIndexOf(const TdtpEffect* AEffect) const
{
    if (!AEffect) return -1;
    for (size_t i = 0; i < FEffects.size(); ++i)
        if (FEffects[i].get() == AEffect) return int32_t(i);
    return -1;
}

TdtpEffect* TdtpEffectShape::EffectByRef(int32_t Ref) const
{
    if (Ref <= 0) return nullptr;
    for (const auto& e : FEffects)
        if (e->EffectRef() == Ref) return e.get();
    return nullptr;
}

int32_t TdtpEffectShape::EffectAdd(std::unique_ptr<TdtpEffect> AEffect)
{
    // EffectInsert reports nothing when it refuses, so its conditions are checked here first; past
    // this line the insertion goes through and the returned index is valid.
    if (!AEffect || EffectCount() >= MaxEffects) return -1;
    const int32_t index = EffectCount();
    EffectInsert(index, std::move(AEffect));
    return index;
}

void TdtpEffectShape::EffectInsert(int32_t Index, std::unique_ptr<TdtpEffect> AEffect)
{
    if (!AEffect || Index < 0 || Index > EffectCount() || EffectCount() >= MaxEffects) return;
    // Comes before the insertion so that the area painted so far is marked while the old effects
    // still determine its extent.
    Invalidate();
    TdtpEffect* e = AEffect.get();
    // The command names the reverse operation: undoing an insertion at 2 is a cmdEffectDelete with
    // Value "2" and the effect's number in the stream.
    AddEffectUndo(cmdEffectDelete, e, QString(), QString::number(Index));
    FEffects.insert(FEffects.begin() + Index, std::move(AEffect));
    e->SetParent(this);
    Refresh();
    Changed();
}

TdtpEffect* TdtpEffectShape::EffectAddClass(TdtpEffectClass AClass, bool Enabled)
{
    if (!AClass) return nullptr;
    std::unique_ptr<TdtpEffect> e = AClass->Create();
    // Set while the effect has no parent yet, so no property note is recorded; undoing the
    // addition takes a single command.
    e->SetEnabled(Enabled);
    TdtpEffect* raw = e.get();
    return EffectAdd(std::move(e)) >= 0 ? raw : nullptr;
}

TdtpEffect* TdtpEffectShape::EffectInsertClass(int32_t Index, TdtpEffectClass AClass, bool Enabled)
{
    if (!AClass) return nullptr;
    std::unique_ptr<TdtpEffect> e = AClass->Create();
    e->SetEnabled(Enabled);
    TdtpEffect* raw = e.get();
    EffectInsert(Index, std::move(e));
    // A refused insertion has already freed the effect, so raw may be returned only when the list
    // really holds it.
    return EffectIndexOf(raw) >= 0 ? raw : nullptr;
}

void TdtpEffectShape::EffectDelete(int32_t Index)
{
    TdtpEffect* e = Effects(Index);
    if (!e) return;
    Invalidate();
    // Has to precede the deletion of the archive entries below: the undo image is written from the
    // archive and needs them still there, and the index and number are read while the effect is in
    // the list.
    AddEffectUndo(cmdEffectInsert, e, QString::number(Index), e->StoredClassName());
    // Temporary entries belong to the effect alone; the undo image keeps their content.
    if (Document()) {
        QStringList names;
        e->AddArchiveResourceNames(names);
        Document()->DeleteTemporaryArchiveEntries(names);
    }
    // Taken out of the list before it is detached and freed, so the list at no time holds a dead
    // or empty entry when Refresh and Changed run.
    std::unique_ptr<TdtpEffect> owned = std::move(FEffects[size_t(Index)]);
    FEffects.erase(FEffects.begin() + Index);
    owned->SetParent(nullptr);
    owned.reset();
    Refresh();
    Changed();
}

int32_t TdtpEffectShape::EffectRemove(TdtpEffect* AEffect)
{
    // For an effect of another shape or nullptr the index is -1; EffectDelete then does nothing
    // and the caller gets -1.
    const int32_t i = EffectIndexOf(AEffect);
    EffectDelete(i);
    return i;
}

void TdtpEffectShape::EffectExchange(int32_t Idx1, int32_t Idx2)
{
    if (Idx1 == Idx2 || !Effects(Idx1) || !Effects(Idx2)) return;
    Invalidate();
    // The reordering is a step of its own: undo exchanges the same two effects back.
    if (Document() && Document()->RecordsCommands()) {
        QByteArray refs;
        // The numbers are written in the order of the indexes in Value, before the swap.
        // Exchanging 1 and 3 records "1,3"; on undo the numbers find the effects at 3 and 1, and
        // swapping those restores the order.
        WriteInt32(refs, Effects(Idx1)->EffectRef());
        WriteInt32(refs, Effects(Idx2)->EffectRef());
        auto cmd = std::make_unique<TdtpCommand>(
            cmdEffectSetProp, SessionRef(), QString::fromLatin1(ExchangeProp),
            QStringLiteral("%1,%2").arg(Idx1).arg(Idx2), std::move(refs));
        Document()->RecordCommand(std::move(cmd));
    }
    std::swap(FEffects[size_t(Idx1)], FEffects[size_t(Idx2)]);
    Refresh();
    Changed();
}

// Searches in chain order and returns disabled effects too, so a hit does not mean that the effect
// paints anything.
TdtpEffect* TdtpEffectShape::EffectByClass(TdtpEffectClass AClass) const
{
    if (!AClass) return nullptr;
    for (const auto& e : FEffects)
        if (EffectClassInheritsFrom(e->ClassType(), AClass)) return e.get();
    return nullptr;
}

// --- shape overrides -----------------------------------------------------------------------

void TdtpEffectShape::AddArchiveResourceNames(QStringList& Names) const
{
    TdtpShape::AddArchiveResourceNames(Names);
    for (const auto& e : FEffects)
        e->AddArchiveResourceNames(Names);
}

bool TdtpEffectShape::GetHasEffects() const
{
    // Effects that are present but all disabled do not count; then only the base class's answer
    // matters.
    if (TdtpShape::GetHasEffects()) return true;
    return std::any_of(FEffects.begin(), FEffects.end(),
                       [](const auto& e) { return e->Enabled(); });
}

void TdtpEffectShape::ProcessCache(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    // Copies are made only of the images some effect reads.
    for (const auto& e : FEffects) {
        // This pass must finish before the first Apply, while Bitmap is still unaffected. If
        // effect 2 has Source 0, effect 0 is marked here and its result is kept for effect 2; all
        // effects with Source -1 share one copy of the original.
        const int32_t src = e->Source();
        if (src == EffectSourceOriginal && !FOriginalDIB)
            FOriginalDIB = std::make_unique<TBitmap32>(Bitmap);
        else if (src >= 0 && src < EffectCount())
            FEffects[size_t(src)]->SetPreserve(true);
    }
    try {
        for (const auto& e : FEffects) {
            if (e->Enabled()) e->Apply(Bitmap, Ctx);
            // Done for disabled effects as well: their result is the image as it passed through
            // them, so a later effect that names them still finds a source.
            if (e->Preserve()) e->SetResultDIB(std::make_unique<TBitmap32>(Bitmap));
        }
    } catch (...) {
        // Without this cleanup a failed run would leave FOriginalDIB set, and the next run, which
        // copies only when it is empty, would feed effects the old rendering.
        for (const auto& e : FEffects) {
            e->SetPreserve(false);
            e->SetResultDIB(nullptr);
        }
        FOriginalDIB.reset();
        throw;
    }
    for (const auto& e : FEffects) {
        e->SetPreserve(false);
        e->SetResultDIB(nullptr);
    }
    FOriginalDIB.reset();
    // The base class works on the outcome of the chain, and is not reached when an effect throws.
    TdtpShape::ProcessCache(Bitmap, Ctx);
}

void TdtpEffectShape::ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                                        float& ACurbBottom) const
{
    // The margins are passed by reference from effect to effect, so each one sees what the earlier
    // ones asked for, and the base class sees the sum of it all. Disabled effects are asked too.
    for (const auto& e : FEffects)
        e->ValidateCurbSizes(ACurbLeft, ACurbTop, ACurbRight, ACurbBottom);
    TdtpShape::ValidateCurbSizes(ACurbLeft, ACurbTop, ACurbRight, ACurbBottom);
}

void TdtpEffectShape::Clear()
{
    // Unlike EffectDelete, this records no effect commands and removes no temporary archive
    // entries.
    for (auto& e : FEffects)
        e->SetParent(nullptr);
    FEffects.clear();
    TdtpShape::Clear();
}

// --- XML -----------------------------------------------------------------------------------

void TdtpEffectShape::SaveToXml(TXmlNode* Node) const
{
    TdtpShape::SaveToXml(Node);
    if (!Node) return;
    for (size_t i = 0; i < FEffects.size(); ++i) {
        TXmlNode* el = Node->NodeNew("Effect");
        // Written one-based, so the first effect gets 1. ReadEffects does not use it to place
        // effects: the order of the elements decides.
        el->SetAttributeInteger("Index", int64_t(i) + 1);
        FEffects[i]->SaveToXml(el);
    }
}

void TdtpEffectShape::LoadFromXml(const TXmlNode* Node)
{
    TdtpShape::LoadFromXml(Node);
    ReadEffects(Node);
}

// Appends to the list without emptying it, so effects already present count towards MaxEffects.
void TdtpEffectShape::ReadEffects(const TXmlNode* Node)
{
    if (!Node) return;
    for (const TXmlNode* el : Node->Elements()) {
        if (el->NameUtf8() != "Effect") continue;
        // Also guarantees that EffectAdd below cannot refuse the effect, which would free it and
        // leave raw dangling.
        if (EffectCount() >= MaxEffects) break;
        const QString stored = el->ReadString("ClassName");
        std::unique_ptr<TdtpEffect> e = FindEffectClass(stored)->Create();
        TdtpEffect* raw = e.get();
        // Reading records no undo.
        if (Document()) Document()->BeginLoading();
        try {
            // Added before it is read, so the effect has its parent while LoadFromXml runs.
            EffectAdd(std::move(e));
            raw->LoadFromXml(el);
        } catch (...) {
            // Each BeginLoading needs its EndLoading on the failing path too, or the document
            // would stay in its loading state.
            if (Document()) Document()->EndLoading();
            throw;
        }
        if (Document()) Document()->EndLoading();
        if (StandsForUnknownClass(*raw, stored)) raw->KeepUnknownXml(*el);
        raw->Changed();
    }
    // The margins depend on what the effects have just read.
    UpdateCurbs();
}

// --- binary image and undo -----------------------------------------------------------------

QByteArray TdtpEffectShape::SaveEffectToBinaryString(const TdtpEffect& AEffect) const
{
    // Without a document or archive the list of names stays empty and the image carries the XML
    // alone.
    TsdStorage* archive = Document() ? Document()->Archive() : nullptr;
    QStringList names;
    if (archive) AEffect.AddArchiveResourceNames(names);
    auto doc = CreateXmlDocument("effect");
    AEffect.SaveToXml(doc->Root());
    return WriteBinaryImage(names, archive, *doc);
}

void TdtpEffectShape::LoadEffectFromBinaryString(TdtpEffect& AEffect, const QByteArray& Value)
{
    // An empty image, as from an insert command without a stream, leaves the effect with the
    // properties it was created with.
    if (Value.isEmpty()) return;
    // Everything is read and checked before the archive or the effect changes; entries
    // arrive under fresh names.
    TBinaryImage image = ReadBinaryImage(Value, "effect");
    ImportBinaryImageEntries(image, Document() ? Document()->Archive() : nullptr);
    const TXmlDocument* doc = image.Xml.get();
    AEffect.LoadFromXml(doc->Root());
    const QString stored = doc->Root()->ReadString("ClassName");
    if (StandsForUnknownClass(AEffect, stored)) AEffect.KeepUnknownXml(*doc->Root());
    AEffect.Changed();
}

void TdtpEffectShape::AddEffectUndo(TdtpCommandType Kind, TdtpEffect* AEffect, const QString& Prop,
                                    const QString& Value)
{
    TdtpDocument* doc = Document();
    if (!AEffect || !doc || !doc->RecordsCommands()) return;
    std::unique_ptr<TdtpCommand> cmd;
    switch (Kind) {
    case cmdEffectDelete:
        // Value: the index the new effect takes.
        cmd = std::make_unique<TdtpCommand>(cmdEffectDelete, SessionRef(), QString(), Value,
                                            RefStream(AEffect->EffectRef()));
        break;
    case cmdEffectInsert: {
        // Prop: the deleted effect's index; Value: its class name.
        QByteArray stream;
        // The length prefix lets PerformCommand read exactly the image and then find the number
        // behind it.
        WriteLenPrefixedStream(stream, SaveEffectToBinaryString(*AEffect));
        WriteInt32(stream, AEffect->EffectRef());
        cmd = std::make_unique<TdtpCommand>(cmdEffectInsert, SessionRef(), Prop, Value,
                                            std::move(stream));
        break;
    }
    case cmdEffectSetProp:
        cmd = std::make_unique<TdtpCommand>(
            cmdEffectSetProp, SessionRef(),
            QStringLiteral("%1.%2").arg(EffectIndexOf(AEffect)).arg(Prop), Value,
            RefStream(AEffect->EffectRef()));
        break;
    default:
        return;
    }
    doc->RecordCommand(std::move(cmd));
}

// Indexes shift as effects come and go. A change noted for index 2 must reach index 3 once an
// effect has been inserted at 0; the number finds it there, and the index serves only when no
// effect has the number.
int32_t TdtpEffectShape::CommandEffectIndex(int32_t Ref, int32_t Index) const
{
    if (TdtpEffect* e = EffectByRef(Ref)) return EffectIndexOf(e);
    return Index;
}

bool TdtpEffectShape::PerformCommand(const TdtpCommand& ACommand)
{
    const TdtpCommandType kind = ACommand.Command();
    // Commands for other shapes or of other kinds go to the base class; the effect kinds handled
    // here return true even when their effect is no longer found.
    if (ACommand.Ref() != SessionRef() ||
        (kind != cmdEffectDelete && kind != cmdEffectInsert && kind != cmdEffectSetProp))
        return TdtpShape::PerformCommand(ACommand);
    TBlockReader r(ACommand.Stream());
    switch (kind) {
    case cmdEffectDelete: {
        const int32_t ref = TrailingRef(r);
        EffectDelete(CommandEffectIndex(ref, TextToIntStrict(ACommand.Value())));
        break;
    }
    case cmdEffectInsert: {
        const int32_t index = TextToIntStrict(ACommand.Prop());
        const QByteArray image = ACommand.HasStream() ? r.ReadLenPrefixedStream() : QByteArray();
        const int32_t ref = TrailingRef(r);
        std::unique_ptr<TdtpEffect> e = FindEffectClass(ACommand.Value())->Create();
        // The recreated effect takes back its old number before insertion, so other commands that
        // name it still find it and the delete command recorded by EffectInsert carries that
        // number.
        if (ref > 0) e->SetEffectRef(ref);
        TdtpEffect* raw = e.get();
        EffectInsert(index, std::move(e));
        if (EffectIndexOf(raw) < 0) break;
        LoadEffectFromBinaryString(*raw, image);
        // EffectInsert refreshed while the effect still had its initial properties; the rendering
        // is due again now that the image is loaded.
        Refresh();
        break;
    }
    case cmdEffectSetProp: {
        const QString& prop = ACommand.Prop();
        if (prop == QLatin1String(ExchangeProp)) {
            const QStringList parts = ACommand.Value().split(QLatin1Char(','));
            if (parts.size() != 2) break;
            // Separate declarators are evaluated left to right, which fixes the order of the two
            // reads; as arguments of one call their order would be unspecified.
            const int32_t ref1 = TrailingRef(r), ref2 = TrailingRef(r);
            EffectExchange(CommandEffectIndex(ref1, TextToIntStrict(parts[0])),
                           CommandEffectIndex(ref2, TextToIntStrict(parts[1])));
            break;
        }
        const qsizetype dot = prop.indexOf(QLatin1Char('.'));
        if (dot < 0) break;
        const std::optional<int64_t> index = TextToInt(prop.left(dot));
        const int32_t ref = TrailingRef(r);
        // The range is checked on the 64-bit value before narrowing. An unusable index becomes -1,
        // so without a matching number Effects returns nullptr and nothing is set.
        const int32_t i = CommandEffectIndex(
            ref, index && *index >= 0 && *index < EffectCount() ? int32_t(*index) : -1);
        if (TdtpEffect* e = Effects(i)) e->SetPropertyByName(prop.mid(dot + 1), ACommand.Value());
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace plakora
