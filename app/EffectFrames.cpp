#include "EffectFrames.h"

#include "FileDialogs.h"
#include "FrameClasses.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "frmMain.h"

#include "engine/storage/dtpRasterFormats.h"
#include "panels/effects/EffectServices.h"
#include "panels/effects/frEffect.h"

#include <QDir>
#include <QPointer>

namespace plakora {

namespace {

class TMainEffectHost : public TfrEffectHost
{
public:
    explicit TMainEffectHost(QWidget* Frame) : FFrame(Frame) {}

    QString EffectLangConst(const QString& Name) const override { return LangConst(Name); }

    void EffectInformation(const QString& Text) override
    {
        LangMessageDlg(Text, mtInformation, TMsgDlgButtons{mbYes}, MessageLanguage(), 0);
    }

    QColor EffectSkinBackColor() const override { return {}; }

    QString EffectTexturesDir() const override
    {
        const TfrmMain* w = Window();
        return w ? QDir(w->Folders().ExeDir).filePath(QStringLiteral("textures")) : QString();
    }

    QString EffectOpenImageFile() override
    {
        TFileDialogRequest r;
        r.Filter = RasterFilterToQt(GetRasterOpenFilter());
        r.ImagePreview = true;
        return ExecuteFileDialog(r, FFrame ? FFrame->window() : nullptr);
    }

private:
    const TfrmMain* Window() const
    {
        return FFrame ? dynamic_cast<const TfrmMain*>(FFrame->window()) : nullptr;
    }
    QPointer<QWidget> FFrame;
};

void SetFrameDocument(QWidget* Frame, TdtpDocument* Doc)
{
    if (auto* f = dynamic_cast<TfrBase*>(Frame)) f->SetDocument(Doc);
}

} // namespace

void RegisterEffectFrames()
{
    RegisterFrameClass(
        QStringLiteral("TfrEffectBase"),
        {[](QWidget* Parent) -> QWidget* { return new TfrEffectBase(Parent); }, SetFrameDocument});
    RegisterFrameClass(QStringLiteral("TfrEffect"),
                       {[](QWidget* Parent) -> QWidget* {
                            auto* f = new TfrEffect(Parent);
                            f->SetEffectHost(std::make_shared<TMainEffectHost>(f));
                            return f;
                        },
                        SetFrameDocument});
}

} // namespace plakora
