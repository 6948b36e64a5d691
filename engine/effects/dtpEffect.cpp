// The effect base and the effect registry.
#include "engine/effects/dtpEffect.h"

#include "Bitmap32.h"
#include "NumberText.h"
#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpGraphics.h"

#include <atomic>

namespace plakora {

// --- class references and the registry -----------------------------------------------------

TdtpEffectClass TdtpEffect::StaticClass()
{
    // The address of this record is the identity of the class, so class references are compared as
    // pointers. The null parent ends the walk in EffectClassInheritsFrom.
    static const TdtpEffectClassRec rec{
        "TdtpEffect",
        []() -> std::unique_ptr<TdtpEffect> { return std::make_unique<TdtpEffect>(); },
        []() { return DefaultEffectName("TdtpEffect"); }, nullptr};
    return &rec;
}

QString DefaultEffectName(const char* AClassName)
{
    const QString n = QString::fromLatin1(AClassName);
    // Ten is the length of "Tdtp" plus "Effect". "TdtpSepiaEffect" has 15 letters, so five are
    // kept from the fifth on: "Sepia". The base class name has nothing left and gives an empty
    // name.
    if (n.size() <= 10) return QString();
    return n.mid(4, n.size() - 10);
}

bool EffectClassInheritsFrom(TdtpEffectClass AClass, TdtpEffectClass ABase)
{
    // A class counts as inheriting from itself, and a null class inherits from nothing.
    for (TdtpEffectClass c = AClass; c; c = c->Parent ? c->Parent() : nullptr)
        if (c == ABase) return true;
    return false;
}

namespace {

std::vector<TEffectClassHolder>& Registry()
{
    // Created on first use, so registrations made during static initialization of other units find
    // a list that already exists.
    static std::vector<TEffectClassHolder> list;
    return list;
}

std::atomic<int32_t> gEffectRefCounter{0};

} // namespace

void RegisterEffectClass(TdtpEffectClass AClass, bool IsPublished)
{
    if (!AClass) return;
    auto& list = Registry();
    // A class is registered once; a repeated call changes nothing, not even the published flag of
    // the first.
    for (const auto& h : list)
        if (h.FClass == AClass) return;
    list.push_back({AClass, QString::fromLatin1(AClass->ClassName), IsPublished});
}

TdtpEffectClass FindEffectClass(const QString& AClassName)
{
    for (const auto& h : Registry())
        if (h.FClassName == AClassName) return h.FClass;
    // An unknown name yields the base class rather than null, so an element of an unknown kind can
    // still become an effect, whose original content KeepUnknownXml preserves.
    return TdtpEffect::StaticClass();
}

void GetEffectClassList(std::vector<TEffectListItem>* List)
{
    if (!List) return;
    List->clear();
    // Unpublished classes are left out here but can still be found by name. The items keep the
    // order of registration.
    for (const auto& h : Registry())
        if (h.FIsPublished) List->push_back({h.FClass->EffectName(), h.FClass});
}

const std::vector<TEffectClassHolder>& RegisteredEffectClasses()
{
    return Registry();
}

// --- TdtpEffect ----------------------------------------------------------------------------

TdtpEffect::TdtpEffect() : FEffectRef(NewEffectRef()) {}

TdtpEffect::~TdtpEffect() = default;

int32_t TdtpEffect::NewEffectRef()
{
    // Atomic, as effects may be created on several threads. The first number given out is 1.
    return ++gEffectRefCounter;
}

void TdtpEffect::SetEffectRef(int32_t Value)
{
    FEffectRef = Value;
    // Numbers handed out later must never repeat this one.
    int32_t cur = gEffectRefCounter.load();
    // A failed exchange reloads cur, so the loop ends once the counter has reached Value by this
    // thread's hand or another's. With the counter at 7, a reference of 12 makes the next new one
    // 13, and a reference of 3 leaves it at 7.
    while (cur < Value && !gEffectRefCounter.compare_exchange_weak(cur, Value)) {
    }
}

void TdtpEffect::Assign(const TdtpEffect* Source)
{
    if (!Source) throw EDtpError(QStringLiteral("Cannot assign a nil to a %1").arg(ClassName()));
    // Copies through the virtual save and load, so derived properties come along without code of
    // their own here. The effect reference is not written and therefore stays that of the target.
    auto doc = CreateXmlDocument("effect");
    Source->SaveToXml(doc->Root());
    LoadFromXml(doc->Root());
    if (Source->FUnknownXml && ClassType() == TdtpEffect::StaticClass()) {
        // Must follow LoadFromXml, because KeepUnknownXml remembers the Enabled and Source values
        // it finds in the fields.
        if (const TXmlNode* kept = Source->FUnknownXml->Root()->FirstElement())
            KeepUnknownXml(*kept);
    }
}

QString TdtpEffect::PropertyText(float Value)
{
    // Enough digits that the replayed text gives the same Single back.
    return QString::fromStdString(FloatToTextSig(double(Value), 9));
}

QString TdtpEffect::PropertyText(int32_t Value)
{
    return IntToQText(Value);
}

QString TdtpEffect::PropertyText(uint32_t Value)
{
    return IntToQText(Value);
}

QString TdtpEffect::PropertyText(bool Value)
{
    return BoolToText(Value);
}

void TdtpEffect::Invalidate()
{
    if (FParent) FParent->Invalidate();
}

void TdtpEffect::Apply(TBitmap32&, const TDeviceContext&) {}

void TdtpEffect::ValidateCurbSizes(float&, float&, float&, float&) const {}

void TdtpEffect::AddArchiveResourceNames(QStringList&) const {}

void TdtpEffect::Refresh()
{
    if (FParent) FParent->Refresh();
}

void TdtpEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    // Undo replay enters here with the recorded name and text. Any text but "True" disables the
    // effect, and a name that is not known is ignored.
    if (Name == QLatin1String("Source"))
        SetSource(TextToIntStrict(Value));
    else if (Name == QLatin1String("Enabled"))
        SetEnabled(Value == QLatin1String("True"));
}

void TdtpEffect::SetEnabled(bool Value)
{
    if (Value == FEnabled) return;
    // Recorded before the assignment, because the undo step needs the old value. The equality test
    // above keeps an unchanged value from leaving an empty step.
    AddPropertyUndo(QStringLiteral("Enabled"), BoolToText(FEnabled));
    FEnabled = Value;
    // PropertyChanged refreshes the shape; the rendering is rebuilt once on the next paint.
    PropertyChanged();
}

void TdtpEffect::SetSource(int32_t Value)
{
    if (Value == FSource) return;
    AddPropertyUndo(QStringLiteral("Source"), QString::number(FSource));
    FSource = Value;
    PropertyChanged();
}

void TdtpEffect::SetResultDIB(std::unique_ptr<TBitmap32> Value)
{
    FResultDIB = std::move(Value);
}

const TBitmap32* TdtpEffect::SourceImage(const TBitmap32& Current) const
{
    // The chain and the original are tested before the index range, so their special values are
    // never taken as an index.
    if (FSource == EffectSourceChain) return &Current;
    if (!FParent) return nullptr;
    if (FSource == EffectSourceOriginal) return FParent->OriginalDIB();
    // An effect can draw on earlier results only: at index 3 it may name 0 to 2, while itself or a
    // later effect gives nullptr. Callers must also expect nullptr when the named effect holds no
    // result.
    if (FSource < 0 || FSource >= FParent->EffectIndexOf(this)) return nullptr;
    const TdtpEffect* e = FParent->Effects(FSource);
    return e ? e->ResultDIB() : nullptr;
}

void TdtpEffect::NextUndoNoRepeatedPropertyChange()
{
    if (FParent && FParent->Document()) FParent->Document()->NextUndoNoRepeatedPropertyChange();
}

void TdtpEffect::AddPropertyUndo(const QString& Name, const QString& OldValue)
{
    if (FParent) FParent->AddEffectUndo(cmdEffectSetProp, this, Name, OldValue);
}

void TdtpEffect::PropertyChanged()
{
    // The order matters: derived data such as the brightness tables is rebuilt first, then the
    // shape is refreshed and told that it changed.
    Changed();
    Refresh();
    if (FParent) FParent->Changed();
}

// --- XML -----------------------------------------------------------------------------------

void TdtpEffect::LoadFromXml(const TXmlNode* ANode)
{
    if (!ANode) return;
    // Absent values read as disabled and as the chain. The fields are set directly, so loading
    // records no undo.
    FEnabled = ANode->ReadBool("Enabled", false);
    FSource = ANode->ReadInteger("Source", EffectSourceChain);
}

void TdtpEffect::SaveToXml(TXmlNode* ANode) const
{
    if (!ANode) return;
    if (FUnknownXml) {
        // The element as it was read; only the two base values the user may have changed
        // since are written anew.
        const TXmlNode* kept = FUnknownXml->Root()->FirstElement();
        const bool same = FEnabled == FUnknownEnabled && FSource == FUnknownSource;
        for (const TXmlNode* c = kept ? kept->FirstChild() : nullptr; c; c = c->NextSibling()) {
            // While both values are unchanged the children are copied as they stand, which keeps
            // the original spelling. After a change the new value is written at the old one's
            // place, so the order of the children is preserved.
            if (!same && c->IsElement() &&
                (c->NameUtf8() == "Enabled" || c->NameUtf8() == "Source")) {
                if (c->NameUtf8() == "Enabled")
                    ANode->WriteBool("Enabled", FEnabled);
                else
                    ANode->WriteInteger("Source", FSource);
                continue;
            }
            ANode->NodeNewCopy(*c);
        }
        // The class name is not written here, since the kept children include the original one;
        // writing ClassName() would turn the element into a plain base effect.
        return;
    }
    ANode->WriteString("ClassName", ClassName());
    ANode->WriteBool("Enabled", FEnabled);
    ANode->WriteInteger("Source", FSource);
}

QString TdtpEffect::StoredClassName() const
{
    // Gives the name the element had in its file, where ClassName() would name the base class that
    // stands in for it.
    if (FUnknownXml)
        if (const TXmlNode* kept = FUnknownXml->Root()->FirstElement())
            return kept->ReadString("ClassName");
    return ClassName();
}

void TdtpEffect::KeepUnknownXml(const TXmlNode& Element)
{
    auto doc = CreateXmlDocument("effect");
    // The copy lives in a document of its own, so it outlasts the one Element belongs to.
    doc->Root()->NodeNewCopy(Element);
    FUnknownXml = std::move(doc);
    // SaveToXml compares with these two to see whether the user changed anything since.
    FUnknownEnabled = FEnabled;
    FUnknownSource = FSource;
}

// --- rows over the workers ------------------------------------------------------------------

void RunEffectRows(const TRect& Rect, int32_t Workers, const std::function<void(int32_t)>& Body)
{
    // Also catches the inverted rectangles that clipping can produce.
    if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
    // Below this many pixels the rows run on the calling thread: waking workers costs more.
    constexpr int64_t kParallelMinPixels = 1 << 15;
    int32_t workers = Workers > 0 ? Workers : RasterizerWorkerCount();
    // A positive BitmapEffectWorkers is an upper limit: it lowers the count but cannot raise it.
    if (BitmapEffectWorkers() > 0) workers = std::min(workers, BitmapEffectWorkers());
    // The product is taken in 64 bits so that it cannot overflow. 200 x 100 = 20000 pixels stay on
    // this thread, while 256 x 128 = 32768 just reach the workers.
    if (int64_t(Rect.Right - Rect.Left) * (Rect.Bottom - Rect.Top) < kParallelMinPixels)
        workers = 1;
    if (workers <= 1) {
        for (int32_t y = Rect.Top; y < Rect.Bottom; ++y)
            Body(y);
        return;
    }
    TMoveRasterizerData data;
    // Rows may now run at the same time and in any order, so Body must not write to anything that
    // another row reads or writes.
    RunScanLineWorkers(data, Rect, workers, Body);
}

} // namespace plakora
