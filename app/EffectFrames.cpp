/*
 * Connects the effect frames to the main window. RegisterEffectFrames enters two frame classes in
 * the registry, and frames made for "TfrEffect" also get a host object that answers their requests
 * for texts, folders, file dialogs and the busy display. The host keeps no pointer to the main
 * window: it looks it up through its frame whenever an answer depends on it. If the frame is gone,
 * or its window is not a TfrmMain, those answers are empty and the busy calls do nothing.
 */
#include "EffectFrames.h"

#include "FileDialogs.h"
#include "FrameClasses.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "forms/ImageDialogs.h"
#include "frmMain.h"

#include "engine/storage/dtpRasterFormats.h"
#include "panels/dialogs/stats.h"
#include "panels/effects/EffectServices.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frGradientInlay.h"

#include <QDir>
#include <QMenu>
#include <QPointer>

namespace plakora {

namespace {

// One object serves both interfaces, the effect editor's and the gradient frame's, so both parts
// share the same frame pointer and the same window lookup.
class TMainEffectHost : public TfrEffectHost, public TfrGradientHost
{
public:
    explicit TMainEffectHost(QWidget* Frame) : FFrame(Frame) {}

    QString EffectLangConst(const QString& Name) const override { return LangConst(Name); }

    void EffectInformation(const QString& Text) override
    {
        LangMessageDlg(Text, mtInformation, TMsgDlgButtons{mbYes}, MessageLanguage(), 0);
    }

    QColor EffectSkinBackColor() const override
    {
        const TfrmMain* w = Window();
        return w ? w->SkinBackColor() : QColor();
    }

    QString EffectTexturesDir() const override
    {
        const TfrmMain* w = Window();
        return w ? QDir(w->Folders().ExeDir).filePath(QStringLiteral("textures")) : QString();
    }

    QString EffectOpenImageFile() override
    {
        // The frame's top-level window becomes the dialog's parent; with the frame gone the dialog
        // is called without a parent.
        return OpenImageFile(FFrame ? FFrame->window() : nullptr, QString());
    }

    // Gradient files come from the program's folder and from the user's, where new ones go.
    QStringList GradientDirs() const override
    {
        const TfrmMain* w = Window();
        if (!w) return {};
        // The second folder comes from GradientSaveDir, so the place where new gradients are saved
        // is also one that is listed. Neither folder is created here.
        return {QDir(w->Folders().ExeDir).filePath(QStringLiteral("gradients")), GradientSaveDir()};
    }

    QString GradientSaveDir() const override
    {
        const TfrmMain* w = Window();
        return w ? QDir(w->Folders().AppDataDir).filePath(QStringLiteral("gradients")) : QString();
    }

    QString GradientSaveFileName(const QString& Dir) override
    {
        TFileDialogRequest r;
        r.Save = true;
        r.Filter = QStringLiteral(".pkv (*.pkv)");
        // A folder that does not exist yet is passed over by MakeFileDialog, and the dialog then
        // starts wherever Qt puts it.
        r.Directory = Dir;
        r.DefaultSuffix = QStringLiteral("pkv");
        return ExecuteFileDialog(r, FFrame ? FFrame->window() : nullptr);
    }

    Tstats* GradientProgress() override
    {
        const TfrmMain* w = Window();
        return w ? dynamic_cast<Tstats*>(w->Form(QStringLiteral("stats"))) : nullptr;
    }

    QString GradientMenuCaption(const QString& Name) const override
    {
        const TfrmMain* w = Window();
        if (!w) return {};
        QString caption;
        // "Save1" takes its caption from the save action; other names are looked up as the object
        // name of a QMenu in the window. A name that is not found gives an empty caption.
        if (Name == QLatin1String("Save1")) {
            if (const QAction* a = w->Action(QStringLiteral("acFileSave"))) caption = a->text();
        } else if (const auto* m = w->findChild<QMenu*>(Name)) {
            caption = m->title();
        }
        // Menu texts mark their shortcut letter with an ampersand: "&Save" becomes "Save" here.
        return caption.remove(QLatin1Char('&'));
    }

    QString EffectGallery(const QString& Mode) override
    {
        TfrmMain* w = Window();
        return w ? w->ExecuteGallery(Mode) : QString();
    }

    // Suffix decides the folder, the filter and the default suffix together: "tfx" gives the
    // folder "textfx" and the filter "Plakora (*.tfx)", other suffixes go to "styles". The folder
    // name is appended to AppDataDir as it stands, so that path has to end with a separator.
    QString EffectSaveStyleFile(const QString& Suffix) override
    {
        const TfrmMain* w = Window();
        if (!w) return {};
        // The program's own styles are read-only; the user's go beside them in the
        // application-data folder, which the gallery lists first.
        const QString folder =
            w->Folders().AppDataDir +
            (Suffix == QLatin1String("tfx") ? QStringLiteral("textfx") : QStringLiteral("styles"));
        // The folder has to exist before the request is made, because MakeFileDialog ignores a
        // start folder that is not an existing directory.
        QDir().mkpath(folder);
        TFileDialogRequest r;
        r.Save = true;
        r.Filter = QStringLiteral("Plakora (*.%1)").arg(Suffix);
        r.DefaultSuffix = Suffix;
        r.Directory = folder;
        return ExecuteFileDialog(r, FFrame ? FFrame->window() : nullptr);
    }

    QString EffectFacePicture() const override
    {
        const TfrmMain* w = Window();
        return w ? w->Folders().AppDataDir + QStringLiteral("face.jpg") : QString();
    }

    void EffectError(const QString& Text) override
    {
        LangMessageDlg(Text, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    }

    void EffectBusy(bool Busy) override
    {
        TfrmMain* w = Window();
        auto* stats = w ? dynamic_cast<Tstats*>(w->Form(QStringLiteral("stats"))) : nullptr;
        // Without a stats form neither the begin nor the end call is passed on.
        if (!stats) return;
        if (Busy)
            stats->BeginBusy();
        else
            stats->EndBusy();
    }

private:
    TfrmMain* Window() const
    {
        // window() answers the top-level ancestor, and a frame without a parent is its own window,
        // so the cast gives null until the frame sits in the main window.
        return FFrame ? dynamic_cast<TfrmMain*>(FFrame->window()) : nullptr;
    }
    // The pointer clears itself when the frame is destroyed, so a host that is still held
    // afterwards finds null instead of a dangling frame.
    QPointer<QWidget> FFrame;
};

void SetFrameDocument(QWidget* Frame, TdtpDocument* Doc)
{
    // Frames that are not a TfrBase are passed over without an error.
    if (auto* f = dynamic_cast<TfrBase*>(Frame)) f->SetDocument(Doc);
}

} // namespace

void RegisterEffectFrames()
{
    // This class gets no host, unlike the editor below.
    RegisterFrameClass(
        QStringLiteral("TfrEffectBase"),
        {[](QWidget* Parent) -> QWidget* { return new TfrEffectBase(Parent); }, SetFrameDocument});
    RegisterFrameClass(QStringLiteral("TfrEffect"),
                       {[](QWidget* Parent) -> QWidget* {
                            auto* f = new TfrEffect(Parent);
                            // Each editor gets a host of its own, tied to that frame. The host
                            // refers back through a QPointer that owns nothing, so the two do not
                            // keep each other alive.
                            f->SetEffectHost(std::make_shared<TMainEffectHost>(f));
                            return f;
                        },
                        SetFrameDocument});
}

} // namespace plakora
