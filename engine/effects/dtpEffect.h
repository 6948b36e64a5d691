// Effects: raster operations that run over a shape's cached rendering. TdtpEffect holds what
// all effects share (enabled flag, source image, owner, XML, undo notes of property changes);
// the effect registry creates effects by class name and lists the ones offered to the user.
#pragma once

#include "engine/render/dtpDeviceContext.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plakora {

class TdtpEffect;
class TdtpEffectShape;
class TXmlNode;
class TXmlDocument;
class TBitmap32;

// A class reference of an effect class: its name, its virtual constructor, its display name
// and the class it derives from (nullptr for TdtpEffect).
struct TdtpEffectClassRec
{
    const char* ClassName;
    std::unique_ptr<TdtpEffect> (*Create)();
    QString (*EffectName)();
    const TdtpEffectClassRec* (*Parent)();
};
using TdtpEffectClass = const TdtpEffectClassRec*;

// The class name less its first 4 ("Tdtp") and last 6 ("Effect") characters.
QString DefaultEffectName(const char* AClassName);
// True when AClass is ABase or derives from it.
bool EffectClassInheritsFrom(TdtpEffectClass AClass, TdtpEffectClass ABase);

#define DTP_EFFECT_CLASS(TName)                                                                    \
public:                                                                                            \
    static TdtpEffectClass StaticClass();                                                          \
    TdtpEffectClass ClassType() const override                                                     \
    {                                                                                              \
        return StaticClass();                                                                      \
    }                                                                                              \
                                                                                                   \
private:

// Defines the class reference; the display name is derived from the class name.
#define DTP_IMPLEMENT_EFFECT_CLASS(TName, TParent)                                                 \
    TdtpEffectClass TName::StaticClass()                                                           \
    {                                                                                              \
        static const TdtpEffectClassRec rec{                                                       \
            #TName, []() -> std::unique_ptr<TdtpEffect> { return std::make_unique<TName>(); },     \
            []() { return DefaultEffectName(#TName); }, &TParent::StaticClass};                    \
        return &rec;                                                                               \
    }

// The same with a display name of the class's own.
#define DTP_IMPLEMENT_EFFECT_CLASS_NAMED(TName, TParent, DisplayName)                              \
    TdtpEffectClass TName::StaticClass()                                                           \
    {                                                                                              \
        static const TdtpEffectClassRec rec{                                                       \
            #TName, []() -> std::unique_ptr<TdtpEffect> { return std::make_unique<TName>(); },     \
            []() { return QStringLiteral(DisplayName); }, &TParent::StaticClass};                  \
        return &rec;                                                                               \
    }

// Registry entry.
struct TEffectClassHolder
{
    TdtpEffectClass FClass = nullptr;
    QString FClassName;
    bool FIsPublished = false;
};

// One line of the list the effect-stack editor offers.
struct TEffectListItem
{
    QString Name;
    TdtpEffectClass Class = nullptr;
};

// Appends the class unless it is registered already (then nothing changes, not even its flag).
void RegisterEffectClass(TdtpEffectClass AClass, bool IsPublished);
// The class whose name equals AClassName exactly; TdtpEffect when there is none.
TdtpEffectClass FindEffectClass(const QString& AClassName);
// Clears List, then adds every published class in registration order with its display name.
void GetEffectClassList(std::vector<TEffectListItem>* List);
const std::vector<TEffectClassHolder>& RegisteredEffectClasses();

// Source values of an effect.
inline constexpr int32_t EffectSourceChain = -2;    // the image as the chain has left it
inline constexpr int32_t EffectSourceOriginal = -1; // the rendering before any effect

class TdtpEffect
{
public:
    TdtpEffect();
    virtual ~TdtpEffect();
    TdtpEffect(const TdtpEffect&) = delete;
    TdtpEffect& operator=(const TdtpEffect&) = delete;

    static TdtpEffectClass StaticClass();
    virtual TdtpEffectClass ClassType() const { return StaticClass(); }
    QString ClassName() const { return QString::fromLatin1(ClassType()->ClassName); }
    QString EffectName() const { return ClassType()->EffectName(); }

    // --- virtual operations, in slot order -------------------------------------------------
    // Copies every persisted property through a temporary XML document; the class stays.
    virtual void Assign(const TdtpEffect* Source);
    virtual void Invalidate();
    // The effect's work on the cached rendering, in place.
    virtual void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx);
    // Hook after a property change (rebuild tables and the like).
    virtual void Changed() {}
    virtual void SetParent(TdtpEffectShape* Value) { FParent = Value; }
    // Widens the shape's curb margins (mm) by what the effect paints outside the shape.
    virtual void ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                                   float& CurbBottom) const;
    // Sets a property from its recorded text (undo and redo).
    virtual void SetPropertyByName(const QString& Name, const QString& Value);
    virtual void AddArchiveResourceNames(QStringList& Names) const;
    virtual void LoadFromXml(const TXmlNode* ANode);
    virtual void SaveToXml(TXmlNode* ANode) const;
    virtual void Refresh();

    // --- properties ------------------------------------------------------------------------
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    int32_t Source() const { return FSource; }
    void SetSource(int32_t Value);
    TdtpEffectShape* Parent() const { return FParent; }
    bool Preserve() const { return FPreserve; }
    void SetPreserve(bool Value) { FPreserve = Value; }
    TBitmap32* ResultDIB() const { return FResultDIB.get(); }
    void SetResultDIB(std::unique_ptr<TBitmap32> Value);

    // The image this effect's Source names while the chain runs: Current for -2, the
    // unaffected rendering for -1, an earlier effect's preserved result for n; nullptr when
    // that image does not exist (an index at or after this effect, or naming no effect).
    const TBitmap32* SourceImage(const TBitmap32& Current) const;

    // --- undo ------------------------------------------------------------------------------
    void NextUndoNoRepeatedPropertyChange();
    // Records an effect-property note with the OLD value (when the effect has a parent).
    void AddPropertyUndo(const QString& Name, const QString& OldValue);
    // Changed, Refresh, then the parent shape's Changed.
    void PropertyChanged();
    // A number that names this effect in undo commands for its whole life, whatever its
    // place in the list; taken from a program-wide counter, never reused.
    int32_t EffectRef() const { return FEffectRef; }
    void SetEffectRef(int32_t Value);
    static int32_t NewEffectRef();
    // Expires when the effect is freed: panels that keep an effect between events hold this
    // beside their pointer and never use the pointer once it has expired (undo replaces
    // effects by new objects).
    std::weak_ptr<const void> Lifetime() const { return FLifetime; }

    // --- effects of classes this program does not know ------------------------------------
    // The XML element of an effect whose class is not registered is kept as it was read and
    // written back unchanged, so opening and saving a newer file loses nothing.
    bool IsUnknownClass() const { return FUnknownXml != nullptr; }
    QString StoredClassName() const;
    void KeepUnknownXml(const TXmlNode& Element);

protected:
    // How a property setter goes about a change (ChangeProperty).
    enum TPropertyChange : uint8_t
    {
        pcUndo = 1,       // record the undo note with the old value
        pcInvalidate = 2, // repaint the old area first: the painted extent changes
        pcNotify = 4,     // PropertyChanged after the assignment
    };
    // The setter pattern of every effect property: nothing when Value equals Field; otherwise,
    // as How says, Invalidate, the undo note with Name and the OLD value as text (the text
    // SetPropertyByName reads back), the assignment, PropertyChanged. True when it changed.
    template <class T> bool ChangeProperty(T& Field, const T& Value, const char* Name, uint8_t How)
    {
        if (Field == Value) return false;
        if (How & pcInvalidate) Invalidate();
        if (How & pcUndo) AddPropertyUndo(QString::fromLatin1(Name), PropertyText(Field));
        Field = Value;
        if (How & pcNotify) PropertyChanged();
        return true;
    }
    static QString PropertyText(float Value);
    static QString PropertyText(int32_t Value);
    static QString PropertyText(uint32_t Value);
    static QString PropertyText(bool Value);
    static QString PropertyText(const QString& Value) { return Value; }

    bool FEnabled = true;
    TdtpEffectShape* FParent = nullptr;
    int32_t FSource = EffectSourceChain;
    bool FPreserve = false;
    std::unique_ptr<TBitmap32> FResultDIB;

private:
    int32_t FEffectRef = 0;
    std::shared_ptr<const char> FLifetime = std::make_shared<const char>('\0');
    std::unique_ptr<TXmlDocument> FUnknownXml;
    bool FUnknownEnabled = false;
    int32_t FUnknownSource = EffectSourceChain;
};

// A value from a file or a replayed note kept inside [Lo, Hi]; NaN gives the bound nearest 0.
inline float BoundedEffectValue(float V, float Lo, float Hi)
{
    if (V != V) return std::clamp(0.0f, Lo, Hi);
    return std::clamp(V, Lo, Hi);
}

// Calls Body(row) once for every row of Rect: on the calling thread for small areas, else over
// at most Workers rasterizer workers (0: the rasterizer count, also limited by
// BitmapEffectWorkers). Rows must not depend on each other, so the result never depends on
// how many workers there are.
void RunEffectRows(const TRect& Rect, int32_t Workers, const std::function<void(int32_t)>& Body);

// Registers every effect class of the engine, in the order the effect lists show them.
void RegisterEngineEffectClasses();

} // namespace plakora
