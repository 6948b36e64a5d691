#include "LanguageForms.h"

#include "FrameClasses.h"
#include "ProgramEntry.h"
#include "forms/ImageDialogs.h"
#include "forms/spls.h"
#include "frmMain.h"

#include "output/PrintDialogEx.h"
#include "output/frmDemo.h"
#include "panels/colour/ColorDialogEx.h"
#include "panels/dialogs/fmHistogram.h"
#include "panels/dialogs/mxSymbolDlg.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frInlay.h"
#include "panels/frames/ColorAdjustDlg.h"
#include "panels/gradients/GradBuilder.h"
#include "panels/retouch/RDworkshop1.h"
#include "platform/gfx/Bitmap32.h"

namespace plakora {

TTranslatedForms::TTranslatedForms() = default;
TTranslatedForms::~TTranslatedForms()
{
    // Frames and inlays go before the forms they may refer to.
    while (!Owned.empty())
        Owned.pop_back();
}
TTranslatedForms::TTranslatedForms(TTranslatedForms&&) noexcept = default;
TTranslatedForms& TTranslatedForms::operator=(TTranslatedForms&&) noexcept = default;

TTranslatedForms MakeTranslatedForms(TProgramForms& Program)
{
    TTranslatedForms out;
    TfrmMain* main = Program.frmMain.get();
    out.Forms.push_back(main);
    for (const auto& f : Program.Forms)
        if (auto* w = qobject_cast<QWidget*>(f.get())) out.Forms.push_back(w);
    auto own = [&](std::unique_ptr<QWidget> w) {
        out.Forms.push_back(w.get());
        out.Owned.push_back(std::move(w));
    };

    // The dialogs made when they open.
    own(std::make_unique<Tfrm_Symbols>());
    own(std::make_unique<Tspls>());
    own(std::make_unique<TfmHistogram>());
    own(std::make_unique<TGradBuilder>());
    own(std::make_unique<TsColorDialogFormEx>(nullptr));
    own(std::make_unique<TRDworkshop1>());
    {
        TBitmap32 picture(8, 8);
        own(std::make_unique<TColorAdjustDlg>(picture, QString()));
    }
    {
        // The image dialogs' own texts: the preview pane and the information strip (the file
        // dialog's standard controls are Qt's).
        TImageDialogRequest request;
        request.Save = true;
        auto dialog = std::make_unique<TImageFileDialog>(request, nullptr);
        for (const char* name : {"pnlPreview", "pnlInfo"})
            if (auto* w = dialog->findChild<QWidget*>(QString::fromLatin1(name)))
                out.Forms.push_back(w);
        out.Owned.push_back(std::move(dialog));
    }
    // The print dialog as it shows without a printer (a printer's name is no text of its own).
    own(std::make_unique<TPrintDialogEx>(QString()));
    {
        TPreviewLayoutRecord record;
        record.Name = QStringLiteral("Standard 90x50");
        record.Paper = QStringLiteral("A4");
        out.Layouts = std::make_unique<TListLayoutSource>(std::vector{record});
        TPreviewContext ctx;
        ctx.MainDocument = main->Document();
        ctx.Layouts = out.Layouts.get();
        own(std::make_unique<TfrmDemo>(ctx));
    }

    // The frames and inlays, each on a parent of its own (they are sections by themselves).
    for (const QString& name : RegisteredFrameClasses()) {
        const TFrameClassRec* rec = FindFrameClass(name);
        if (!rec || !rec->Create) continue;
        auto holder = std::make_unique<QWidget>();
        QWidget* frame = rec->Create(holder.get());
        if (frame) out.Forms.push_back(frame);
        out.Owned.push_back(std::move(holder));
    }
    for (const TInlayClass& inlay : RegisteredInlayClasses()) {
        auto holder = std::make_unique<QWidget>();
        if (QWidget* w = inlay.Create(holder.get())) out.Forms.push_back(w);
        out.Owned.push_back(std::move(holder));
    }
    {
        auto holder = std::make_unique<QWidget>();
        out.Forms.push_back(new TfrInlay(holder.get()));
        out.Owned.push_back(std::move(holder));
    }
    return out;
}

} // namespace plakora
