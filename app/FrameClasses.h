// The property frames of the main window's "Shape" and "Effects" tabs: which frame class a
// focused shape needs, the registry through which the frame classes make themselves known,
// and the host that keeps one frame on a tab, replacing it only when the needed class
// changes. A class that is not registered yet is shown by a frame that says so, above the
// frame of the nearest class it builds on that is registered.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace plakora {

class TdtpDocument;
class TdtpShape;

// The frame class a shape's properties are edited with ("TfrShape", "TfrCurvedText", ...):
// the last row of the class table that the shape's class (or an ancestor) matches; empty for
// no shape.
QString GetFrameClassForShape(const TdtpShape* AShape);
// "TfrEffect" for an effect shape, "TfrEffectBase" for any other shape, empty for none.
QString GetFrameClassForEffects(const TdtpShape* AShape);

struct TFrameClassRec
{
    // A new frame of the class on Parent.
    std::function<QWidget*(QWidget* Parent)> Create;
    // Hands the document to a frame of the class, which loads its controls from it.
    std::function<void(QWidget* Frame, TdtpDocument* Doc)> SetDocument;
};
// Registers the frame classes that are built (the common shape frame, ...); a second call
// changes nothing.
void RegisterPropertyFrames();
// Registers a frame class under its name, replacing an earlier registration.
void RegisterFrameClass(const QString& Name, TFrameClassRec Rec);
void UnregisterFrameClass(const QString& Name);
// The names of the registered classes.
QStringList RegisteredFrameClasses();
// Null for a class that is not registered.
const TFrameClassRec* FindFrameClass(const QString& Name);

class TFrameHost
{
public:
    // Tab: the page the frames sit on; ShowFrames: whether a new frame is shown at once (the
    // effect tab's frame shows with its tab).
    TFrameHost(QWidget* Tab, bool ShowFrames);
    ~TFrameHost();
    TFrameHost(const TFrameHost&) = delete;
    TFrameHost& operator=(const TFrameHost&) = delete;

    // Makes a frame of class Name the tab's (none for an empty name) and hands it the
    // document. A frame of another class is hidden and freed (later, as its own handler may
    // be running); one of the same class is kept.
    void Update(const QString& Name, TdtpDocument* Doc);
    QWidget* Frame() const { return FFrame; }
    const QString& FrameClass() const { return FClass; }
    // Frames made so far (a frame that is kept is not counted again).
    int32_t CreatedCount() const { return FCreated; }

private:
    void Free();

    QWidget* FTab;
    bool FShowFrames;
    QPointer<QWidget> FFrame;
    // Inside a placeholder: the frame of the class it builds on.
    QPointer<QWidget> FInner;
    QString FInnerClass;
    QString FClass;
    int32_t FCreated = 0;
};

} // namespace plakora
