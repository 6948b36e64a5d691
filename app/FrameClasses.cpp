/*
 * Decides which frame edits a shape, keeps the registry of frame classes and shows the chosen
 * frame in a tab. GetFrameClassForShape and GetFrameClassForEffects turn a shape into a class
 * name, and TFrameHost::Update looks that name up, builds the frame when the name has changed and
 * hands it the document. A name that is not registered gets a placeholder, with the frame of its
 * nearest registered base class inside when there is one. The registry is shared by all hosts, so
 * classes have to be registered before Update asks for them.
 */
#include "FrameClasses.h"
#include "LangConstants.h"

#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace plakora {

namespace {

// A null shape gives false, since dynamic_cast of null is null. The instances serve as the plain
// function pointers in the table below.
template <class T> bool Is(const TdtpShape* Shape)
{
    return dynamic_cast<const T*>(Shape) != nullptr;
}

// Pairs a type test with the frame class to use when the test succeeds.
struct TFrameRow
{
    bool (*Test)(const TdtpShape*);
    const char* Frame;
};

// In order; the last matching row wins. Each row takes the class and its descendants (a snap
// image and a crop image are images).
const TFrameRow kFrameRows[] = {
    {&Is<TdtpTextShape>, "TfrTextShape"},
    {&Is<TdtpPolygonText>, "TfrPolygonText"},
    {&Is<TdtpCurvedText>, "TfrCurvedText"},
    {&Is<TdtpWavyText>, "TfrWavyText"},
    {&Is<TdtpExposedMetafile>, "TfrExposedMetafile"},
    {&Is<TdtpBitmapShape>, "TfrBitmapShape"},
    {&Is<TdtpCropBitmap>, "TfrBitmapShape"},
    {&Is<TdtpPolygonShape>, "TfrPolygonShape"},
    {&Is<TdtpRoundRectShape>, "TfrRoundRectShape"},
    {&Is<TdtpLineShape>, "TfrLineShape"},
    {&Is<TdtpStarShape>, "TfrStarShape"},
    {&Is<TdtpTriangleShape>, "TfrPolygonShape"},
    {&Is<TdtpMemoShape>, "TfrMemoShape"},
    {&Is<TdtpPolygonMemo>, "TfrMemoShape"},
};

std::map<QString, TFrameClassRec>& Registry()
{
    // A map keeps its entries in place while others are added or removed, so pointers from
    // FindFrameClass stay valid until their own entry is erased.
    static std::map<QString, TFrameClassRec> registry;
    return registry;
}

// The frame class each frame class builds on (the frames without a row build on none).
const char* BaseFrameClass(const QString& Name)
{
    static const QHash<QString, const char*> bases = {{"TfrPolygonShape", "TfrShape"},
                                                      {"TfrStarShape", "TfrPolygonShape"},
                                                      {"TfrRoundRectShape", "TfrPolygonShape"},
                                                      {"TfrLineShape", "TfrPolygonShape"},
                                                      {"TfrTextBaseShape", "TfrShape"},
                                                      {"TfrTextShape", "TfrTextBaseShape"},
                                                      {"TfrMemoShape", "TfrTextBaseShape"},
                                                      {"TfrPolygonText", "TfrTextBaseShape"},
                                                      {"TfrCurvedText", "TfrPolygonText"},
                                                      {"TfrWavyText", "TfrPolygonText"},
                                                      {"TfrBitmapShape", "TfrShape"},
                                                      {"TfrExposedMetafile", "TfrShape"},
                                                      {"TfrEffect", "TfrEffectBase"}};
    // Null marks the end of a chain, which is what stops the loop in RegisteredBase.
    return bases.value(Name, nullptr);
}

// The nearest registered class that Name builds on, or empty.
QString RegisteredBase(const QString& Name)
{
    // Name itself is not tested, just its bases. "TfrCurvedText" tries "TfrPolygonText",
    // "TfrTextBaseShape" and then "TfrShape", and the first registered one wins. The table of
    // bases must stay free of cycles, or this loop would not end.
    for (const char* b = BaseFrameClass(Name); b; b = BaseFrameClass(QString::fromLatin1(b)))
        if (FindFrameClass(QString::fromLatin1(b))) return QString::fromLatin1(b);
    return QString();
}

// The frame of a class that is not available yet: it names what will be edited here, above
// the frame of the class it builds on when that one is there.
QWidget* CreatePlaceholderFrame(const QString& Name, QWidget* Parent, const TFrameClassRec* Base,
                                QWidget** Inner)
{
    auto* frame = new QWidget(Parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(
        FormatLangText(LangConst(QStringLiteral("strFrameNotAvailable")), {Name}), frame);
    label->setObjectName(QStringLiteral("NotAvailable"));
    label->setWordWrap(true);
    layout->addWidget(label);
    *Inner = Base && Base->Create ? Base->Create(frame) : nullptr;
    if (*Inner) {
        // The stretch factor gives the inner frame the height that the label leaves over.
        layout->addWidget(*Inner, 1);
        (*Inner)->show();
    } else {
        // Without an inner frame the empty stretch takes up the rest, so the label stays at the
        // top.
        layout->addStretch(1);
    }
    return frame;
}

} // namespace

QString GetFrameClassForShape(const TdtpShape* AShape)
{
    if (!AShape) return QString();
    QString result = QStringLiteral("TfrShape");
    // The loop does not stop at the first match, so a row for a derived class has to stand below
    // the row of its base. A shape that passes both the polygon and the star test ends with
    // "TfrStarShape"; one that passes no test keeps "TfrShape".
    for (const TFrameRow& row : kFrameRows)
        if (row.Test(AShape)) result = QString::fromLatin1(row.Frame);
    return result;
}

QString GetFrameClassForEffects(const TdtpShape* AShape)
{
    if (!AShape) return QString();
    return Is<TdtpEffectShape>(AShape) ? QStringLiteral("TfrEffect")
                                       : QStringLiteral("TfrEffectBase");
}

QStringList RegisteredFrameClasses()
{
    QStringList names;
    // The map is sorted by key, so the names come out in string order and not in the order of
    // registration.
    for (const auto& entry : Registry())
        names << entry.first;
    return names;
}

void RegisterFrameClass(const QString& Name, TFrameClassRec Rec)
{
    // Registering a name again overwrites the record in place, so a pointer found earlier then
    // sees the new functions. Frames that already exist are not rebuilt.
    Registry()[Name] = std::move(Rec);
}

void UnregisterFrameClass(const QString& Name)
{
    // Pointers to this record from FindFrameClass become invalid here. An unknown name is ignored.
    Registry().erase(Name);
}

const TFrameClassRec* FindFrameClass(const QString& Name)
{
    const auto it = Registry().find(Name);
    // The pointer refers to the registry's own record; the caller must not delete it.
    return it == Registry().end() ? nullptr : &it->second;
}

// ---- the host ------------------------------------------------------------------------------

TFrameHost::TFrameHost(QWidget* Tab, bool ShowFrames) : FTab(Tab), FShowFrames(ShowFrames)
{
    // Update adds frames through the tab's layout, so one has to exist. A layout that the tab
    // already has is kept with its margins.
    if (FTab && !FTab->layout()) {
        auto* layout = new QVBoxLayout(FTab);
        layout->setContentsMargins(0, 0, 0, 0);
    }
}

TFrameHost::~TFrameHost()
{
    // Deletes the frame at once, unlike Free; an inner frame is its child and goes with it.
    delete FFrame.data();
}

// Takes the frame out of the tab at once but leaves its deletion to the event loop, so a call that
// comes from one of the frame's own signals can still return into it. The members are reset
// straight away, and the next Update builds anew.
void TFrameHost::Free()
{
    if (FFrame) {
        FFrame->hide();
        // The frame lives on until the event loop deletes it; the property marks it as discarded
        // for that time.
        FFrame->setProperty("lngFreed", true);
        FFrame->setParent(nullptr);
        FFrame->deleteLater();
    }
    FFrame = nullptr;
    FInner = nullptr;
    FInnerClass.clear();
    FClass.clear();
}

// Calling this again with the same name keeps the frame and its state and just passes the document
// on. An empty name, which the lookup functions give for no shape, removes the frame.
void TFrameHost::Update(const QString& Name, TdtpDocument* Doc)
{
    if (Name.isEmpty()) {
        Free();
        return;
    }
    const TFrameClassRec* rec = FindFrameClass(Name);
    if (!FFrame || Name != FClass) {
        Free();
        if (rec && rec->Create) {
            // A frame keeps its own name: it is the section of the language files its texts
            // are in.
            FFrame = rec->Create(FTab);
        } else {
            // With no registered base the name is empty, the lookup in the next step finds
            // nothing, and the placeholder shows its label alone.
            FInnerClass = RegisteredBase(Name);
            QWidget* inner = nullptr;
            FFrame = CreatePlaceholderFrame(Name, FTab, FindFrameClass(FInnerClass), &inner);
            // The placeholder is a plain widget without a name of its own, so it takes the name of
            // the class it stands for.
            FFrame->setObjectName(Name);
            FInner = inner;
        }
        FClass = Name;
        // Counts placeholders as well as real frames; an Update that keeps the frame does not
        // count.
        ++FCreated;
        if (FTab) FTab->layout()->addWidget(FFrame);
    }
    // The document is passed on at every Update with a name, also when the frame was kept. For an
    // unregistered class it goes to the placeholder's inner frame, through the functions of the
    // base class that made it.
    if (rec && rec->SetDocument)
        rec->SetDocument(FFrame, Doc);
    else if (const TFrameClassRec* inner = FInner ? FindFrameClass(FInnerClass) : nullptr;
             inner && inner->SetDocument)
        inner->SetDocument(FInner, Doc);
    if (FShowFrames) FFrame->show();
}

} // namespace plakora
