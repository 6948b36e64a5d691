// The main window as the host of its property frames: the display unit and the shape tab's
// caption the frames show, the window height and left panel they adjust, and the registration
// of the frame classes that are built.
#include "EffectFrames.h"
#include "FrameClasses.h"
#include "frmMain.h"

#include "panels/frShape.h"

#include <QTabWidget>

namespace plakora {

void RegisterPropertyFrames()
{
    static bool done = false;
    if (done) return;
    done = true;
    RegisterFrameClass(QStringLiteral("TfrShape"),
                       {[](QWidget* Parent) -> QWidget* { return new TfrShape(Parent); },
                        [](QWidget* Frame, TdtpDocument* Doc) {
                            if (auto* f = dynamic_cast<TfrBase*>(Frame)) f->SetDocument(Doc);
                        }});
    RegisterEffectFrames();
}

TfrDisplayUnit TfrmMain::FrameDisplayUnit() const
{
    return {FGlobals.UnitFactor, FGlobals.UnitDecimals, FGlobals.UnitIncrement};
}

QString TfrmMain::FrameShapeTabCaption() const
{
    const int index = pcEdit ? pcEdit->indexOf(tsShape) : -1;
    return index >= 0 ? pcEdit->tabText(index) : QString();
}

int32_t TfrmMain::FrameWindowHeight() const
{
    return frameGeometry().height();
}

} // namespace plakora
