// The main window as the host of its property frames: the display unit and the shape tab's
// caption the frames show, the window height and left panel they adjust, and the registration
// of the frame classes that are built.
#include "EffectFrames.h"
#include "FileDialogs.h"
#include "FrameClasses.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "frmMain.h"

#include "forms/ImageDialogs.h"
#include "panels/frShape.h"
#include "panels/frames/frBitmapShape.h"
#include "panels/frames/frCurvedText.h"
#include "panels/frames/frExposedMetafile.h"
#include "panels/frames/frLineShape.h"
#include "panels/frames/frMemoShape.h"
#include "panels/frames/frPolygonShape.h"
#include "panels/frames/frPolygonText.h"
#include "panels/frames/frRoundRectShape.h"
#include "panels/frames/frStarShape.h"
#include "panels/frames/frTextBaseShape.h"
#include "panels/frames/frTextShape.h"
#include "panels/frames/frWavyText.h"
#include "panels/retouch/RDworkshop1.h"

#include <QAction>
#include <QFileInfo>
#include <QTabWidget>

namespace plakora {

namespace {

// Ties frame class names to pairs of functions, one that creates the frame and one that hands it
// the document, so that frames can be built by name. RegisterPropertyFrames fills that registry
// once, with a special creator for the image frame, whose dialogs and messages are supplied from
// here. The TfrmMain methods answer what the frames ask of the window, reading its current state
// on each call.
template <class T> void Register(const char* Name)
{
    RegisterFrameClass(QString::fromLatin1(Name),
                       {[](QWidget* Parent) -> QWidget* { return new T(Parent); },
                        [](QWidget* Frame, TdtpDocument* Doc) {
                            // A widget not derived from TfrBase is skipped and gets no document.
                            if (auto* f = dynamic_cast<TfrBase*>(Frame)) f->SetDocument(Doc);
                        }});
}

// The image frame saves a retouched external picture through the image save dialog; the
// retouch's messages are the program's message boxes in the chosen language.
QWidget* CreateBitmapFrame(QWidget* Parent)
{
    auto* frame = new TfrBitmapShape(Parent);
    // The callbacks live in the frame they capture, so the raw pointer suits them. A proposal of
    // "/cards/a.png" opens the dialog in "/cards" with "a.png" as the name.
    frame->RetouchServices.SaveFileName = [frame](const QString& Proposal) {
        const QFileInfo proposal(Proposal);
        return SaveImageFileName(frame->window(), proposal.absolutePath(), proposal.fileName());
    };
    frame->RetouchServices.OpenBrushFile = [frame] {
        TFileDialogRequest request;
        request.Title = TRDworkshop1::BrushFileTitle();
        request.Filter = TRDworkshop1::BrushFileFilter();
        return ExecuteFileDialog(request, frame->window());
    };
    frame->RetouchServices.Information = [](const QString& Text) {
        // The language is asked for at each message, so a later change of language is followed.
        LangMessageDlg(Text, mtInformation, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    };
    frame->RetouchServices.SaveFailed = [](const QString& Text) {
        LangMessageDlg(Text, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    };
    return frame;
}

} // namespace

void RegisterPropertyFrames()
{
    // Later calls return at once, so callers need not track whether the frames are registered.
    static bool done = false;
    if (done) return;
    done = true;
    Register<TfrShape>("TfrShape");
    Register<TfrPolygonShape>("TfrPolygonShape");
    Register<TfrStarShape>("TfrStarShape");
    Register<TfrRoundRectShape>("TfrRoundRectShape");
    Register<TfrLineShape>("TfrLineShape");
    Register<TfrTextBaseShape>("TfrTextBaseShape");
    Register<TfrTextShape>("TfrTextShape");
    Register<TfrMemoShape>("TfrMemoShape");
    Register<TfrPolygonText>("TfrPolygonText");
    Register<TfrCurvedText>("TfrCurvedText");
    Register<TfrWavyText>("TfrWavyText");
    // Registered by hand because the template's plain constructor call would leave RetouchServices
    // unset.
    RegisterFrameClass(QStringLiteral("TfrBitmapShape"),
                       {&CreateBitmapFrame, [](QWidget* Frame, TdtpDocument* Doc) {
                            if (auto* f = dynamic_cast<TfrBase*>(Frame)) f->SetDocument(Doc);
                        }});
    Register<TfrExposedMetafile>("TfrExposedMetafile");
    RegisterEffectFrames();
}

// Drops the menu's shortcut marks from a copy of the text: "&Image" gives "Image" and the action
// keeps its own. An unknown action gives an empty string.
QString TfrmMain::FrameActionCaption(const QString& Name) const
{
    const QAction* a = Action(Name);
    return a ? a->text().remove(u'&') : QString();
}

TfrDisplayUnit TfrmMain::FrameDisplayUnit() const
{
    // The values are positional: factor, decimals, increment.
    return {FGlobals.UnitFactor, FGlobals.UnitDecimals, FGlobals.UnitIncrement};
}

QString TfrmMain::FrameShapeTabCaption() const
{
    // The tab is found by its page, so its position may change; with no tab widget, or the page
    // not in it, the caption is empty.
    const int index = pcEdit ? pcEdit->indexOf(tsShape) : -1;
    return index >= 0 ? pcEdit->tabText(index) : QString();
}

void TfrmMain::FramePictureChosen(const QString& File)
{
    // The picture and metafile insert dialogs start in this folder too, so they open where the
    // frame's picture was chosen.
    FFolders.ClipartsDir = QFileInfo(File).absolutePath();
}

int32_t TfrmMain::FrameWindowHeight() const
{
    // Includes the title bar and borders, which height() would leave out.
    return frameGeometry().height();
}

} // namespace plakora
