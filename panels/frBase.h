// The base of every property frame: the document whose selection it edits, the shapes it
// collected (the focused one first), the update guard that keeps control events from writing
// back while the controls are loaded, and the pair of calls that makes one edit one undo step.
// What a frame shows and edits is its subclass's; what it needs of its window is TfrHost.
#pragma once

#include "platform/core/Rounding.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QScrollArea;

namespace plakora {

class TdtpDocument;
class TdtpShape;
class TfrContactFields;

// The display unit of shown lengths: millimetres per shown unit, decimals shown, the step of
// the arrow keys in shown units.
struct TfrDisplayUnit
{
    double Factor = 1;
    int32_t Decimals = 2;
    double Increment = 1;
};

// What a frame needs of the window it sits on. A frame without a host uses millimetres with
// two decimals and leaves the window alone.
class TfrHost
{
public:
    virtual ~TfrHost() = default;
    virtual TfrDisplayUnit FrameDisplayUnit() const = 0;
    // The caption of the shape tab, the start of a shape frame's title.
    virtual QString FrameShapeTabCaption() const = 0;
    // The window's outer height and the left panel the frames sit on (its width follows
    // whether the frame needs a scroll bar).
    virtual int32_t FrameWindowHeight() const = 0;
    virtual QWidget* FrameLeftPanel() const = 0;
    // The caption of one of the window's actions ("acShapeAddEllipse") as the window shows
    // it; empty when it has none (a frame then uses its own words).
    virtual QString FrameActionCaption(const QString& /*Action*/) const { return QString(); }
    // The contact panel that text and image shapes are bound to; null while there is none.
    virtual TfrContactFields* FrameContactFields() const { return nullptr; }
    // The folder the window's picture dialogs open in (the folder of the last picture the
    // user picked); empty when the window keeps none.
    virtual QString FramePictureFolder() const { return QString(); }
    // A picture file the user picked in a frame: the window's picture dialogs open in its
    // folder from now on.
    virtual void FramePictureChosen(const QString& /*File*/) {}
};

class TfrBase : public QWidget
{
public:
    explicit TfrBase(QWidget* Parent = nullptr);
    ~TfrBase() override;

    TdtpDocument* Document() const { return FDocument; }
    // Stores the document, collects its selected top-level shapes of the current page (the
    // focused one first) and loads the controls under the update guard.
    void SetDocument(TdtpDocument* Value);
    int32_t ShapeCount() const { return int32_t(FShapes.size()); }
    // Null outside 0 .. ShapeCount - 1.
    TdtpShape* GetShape(int32_t Index) const;
    // Open and close one undo step on the document; both do nothing while the controls load,
    // without shapes or without a document. They nest; only a Begin that opened is closed.
    void BeginShapeChange();
    void EndShapeChange();
    bool IsUpdating() const { return FIsUpdating; }

    // The host: the one set, else the window the frame sits in when it is one.
    void SetHost(TfrHost* Host) { FHost = Host; }
    TfrHost* Host() const;
    TfrDisplayUnit DisplayUnit() const;

    QLabel* TitleLabel() const { return lblTitle; }
    // The panel the title sits on (frames put a few controls of their own beside it); it is
    // kTitleHeight high unless a frame gives it a second row.
    QWidget* TitlePanel() const { return pnlTitle; }
    static constexpr int kTitleHeight = 25;
    QScrollArea* ScrollBox() const { return sPanel1; }
    // The content of the scroll box, where the frames place their controls.
    QWidget* Content() const { return FContent; }

    // Loads the controls from the collected shapes; each override runs the inherited one first.
    virtual void UpdateControls() {}
    // The body of an edit handler: one undo step in which Set runs on every collected shape
    // of class T (or a descendant), the first one first; shapes of other classes are skipped.
    // Nothing happens while the controls load.
    template <class T, class F> void ChangeShapes(F&& Set);
    // The scroll box changed size: a window of at most 740 pixels shows the frame with a
    // scroll bar on a left panel of 295 pixels, a taller one without on 275 pixels.
    void sPanel1Resize();

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;
    // The title where it fits its panel.
    void PlaceTitle();
    void changeEvent(QEvent* e) override;

    TdtpDocument* FDocument = nullptr;
    std::vector<TdtpShape*> FShapes;
    bool FIsUpdating = false;
    bool dntch = false;

private:
    // The title in a colour that reads on the frame's window colour.
    void ShowTitleColor();

    TfrHost* FHost = nullptr;
    int32_t FChangeNest = 0;
    QWidget* pnlTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QScrollArea* sPanel1 = nullptr;
    QWidget* FContent = nullptr;
};

// One edit as one undo step on every way out of a handler.
class TShapeChangeScope
{
public:
    explicit TShapeChangeScope(TfrBase& Frame) : FFrame(Frame) { FFrame.BeginShapeChange(); }
    ~TShapeChangeScope();
    TShapeChangeScope(const TShapeChangeScope&) = delete;
    TShapeChangeScope& operator=(const TShapeChangeScope&) = delete;

private:
    TfrBase& FFrame;
};

template <class T, class F> void TfrBase::ChangeShapes(F&& Set)
{
    if (FIsUpdating) return;
    const TShapeChangeScope change(*this);
    // A copy: the list is collected again if a change reaches the host before the step ends.
    const std::vector<TdtpShape*> shapes = FShapes;
    for (TdtpShape* s : shapes)
        if (auto* shape = dynamic_cast<T*>(s)) Set(*shape);
}

} // namespace plakora
