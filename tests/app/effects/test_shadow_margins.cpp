// A shadow added through the effect panel to the name of a shipped card is whole below the
// name's box: in the main window's view, in the page image export and on a printed page.
#include "app/MainWindowTestFolders.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpTextBaseShape.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frKnobInlays.h"
#include "app/FrameClasses.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace plakora;

namespace {

class ShadowMargins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const TAppFolders folders = PrepareMainWindowTest(dir);
        RegisterTextShapeClasses();
        old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrNo; });
        w = std::make_unique<TfrmMain>(folders, QStringList{});
        w->FormCreate();
        w->resize(1280, 720);
        w->show();
        w->FadeTimer()->stop();
        QApplication::processEvents();
        card = dir.filePath("Classic.pkd");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR
                                               "/new/Business/Classic.pkd"),
                                card));
        ASSERT_TRUE(w->LoadDocument(card));
        QApplication::processEvents();
        doc = w->Document();
        view = w->DocumentControl();
    }
    void TearDown() override
    {
        if (doc) doc->SetModified(false);
        w->close();
        w.reset();
        SetMessageDialogHandler(old);
    }

    TdtpTextBaseShape* Named(const QString& Text) const
    {
        for (int32_t i = 0; i < doc->ShapeCount(); ++i)
            if (auto* t = dynamic_cast<TdtpTextBaseShape*>(doc->Shapes(i)); t && t->Text() == Text)
                return t;
        return nullptr;
    }
    QPoint At(const TdtpShape* s, float x, float y) const
    {
        const TFloatPoint q = s->ShapeToScreen({x, y});
        return {int(std::lround(q.X)), int(std::lround(q.Y))};
    }
    void Click(QPoint P) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, P); }
    // What the user does: a click on the text, the Effects tab's Shadow added, Depth typed.
    TdtpShadowEffect* AddShadowThroughThePanel(TdtpTextBaseShape* Text, int Depth)
    {
        Click(At(Text, Text->DocWidth() / 2, Text->DocHeight() / 2));
        QApplication::processEvents();
        EXPECT_EQ(doc->FocusedShape(), Text);
        auto* editor = dynamic_cast<TfrEffect*>(w->EffectFrameHost()->Frame());
        if (!editor) return nullptr;
        const auto found = editor->lbAvailable->findItems(QStringLiteral("Shadow"), Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1);
        if (found.isEmpty()) return nullptr;
        editor->lbAvailable->setCurrentItem(found[0]);
        editor->btnAddEffect->click();
        QApplication::processEvents();
        auto* inlay = dynamic_cast<TfrShadowInlay*>(editor->InlayFrame());
        EXPECT_NE(inlay, nullptr);
        if (!inlay) return nullptr;
        inlay->shsize->setValue(Depth);
        QApplication::processEvents();
        return dynamic_cast<TdtpShadowEffect*>(Text->EffectByClass(TdtpShadowEffect::StaticClass()));
    }

    QTemporaryDir dir;
    QString card;
    std::unique_ptr<TfrmMain> w;
    TdtpDocument* doc = nullptr;
    TdtpDocumentControl* view = nullptr;
    TMessageDialogHandler old;
};

} // namespace

TEST_F(ShadowMargins, Probe)
{
    TdtpTextBaseShape* name = Named(QString::fromLocal8Bit(qgetenv("PROBE_TEXT")));
    ASSERT_NE(name, nullptr);
    std::printf("class %s box %g %g %g %g curbs %g %g %g %g\n", qPrintable(name->ClassName()),
                name->DocLeft(), name->DocTop(), name->DocWidth(), name->DocHeight(),
                name->EffectiveCurbLeft(), name->EffectiveCurbTop(), name->EffectiveCurbRight(),
                name->EffectiveCurbBottom());
    TdtpShadowEffect* s = AddShadowThroughThePanel(name, qgetenv("PROBE_DEPTH").toInt());
    ASSERT_NE(s, nullptr);
    std::printf("shadow S %g X %g Y %g blur %g\n", s->DeltaS(), s->DeltaX(), s->DeltaY(), s->Blur());
    std::printf("curbs %g %g %g %g stored %g %g %g %g\n", name->EffectiveCurbLeft(),
                name->EffectiveCurbTop(), name->EffectiveCurbRight(), name->EffectiveCurbBottom(),
                name->CurbLeft(), name->CurbTop(), name->CurbRight(), name->CurbBottom());
    Click(At(name, name->DocWidth() + 30, name->DocHeight() + 15));
    QApplication::processEvents();
    std::printf("after click curbs %g %g %g %g\n", name->EffectiveCurbLeft(),
                name->EffectiveCurbTop(), name->EffectiveCurbRight(), name->EffectiveCurbBottom());
    view->viewport()->repaint();
    const QImage img = view->viewport()->grab().toImage();
    img.save("/tmp/probe_view.png");
    doc->CurrentPage()->RenderToImage(300).save("/tmp/probe_export.png");
}
