// Every window of the program fits a 1280 x 720 screen: the main window with each property
// frame on its shape tab, the print preview and every dialog have a minimum size that leaves
// room for a title bar on such a screen.
#include "MainWindowTestFolders.h"
#include "app/LangMessageDlg.h"
#include "app/PlaceholderForm.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"
#include "engine/view/frmCropBitmap.h"
#include "output/PrintDialogEx.h"
#include "output/frmDemo.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace plakora;

namespace {

// A 1280 x 720 screen less a title bar.
constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 720 - 40;

// The smallest size the window can be given, laid out as it is now.
QSize MinimumOf(QWidget& W)
{
    W.ensurePolished();
    if (QLayout* l = W.layout()) l->activate();
    return W.minimumSize().expandedTo(W.minimumSizeHint());
}

void ExpectFits(QWidget& W, const char* What)
{
    const QSize m = MinimumOf(W);
    EXPECT_LE(m.width(), kMaxWidth) << What;
    EXPECT_LE(m.height(), kMaxHeight) << What;
}

class WindowSizes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        RegisterTextShapeClasses();
        old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    }
    void TearDown() override { SetMessageDialogHandler(old); }

    QTemporaryDir dir;
    TAppFolders folders;
    TMessageDialogHandler old;
};

} // namespace

TEST_F(WindowSizes, TheMainWindowFitsWithEveryPropertyFrame)
{
    TfrmMain w(folders, {});
    w.FormCreate();
    w.show();
    QApplication::processEvents();
    ExpectFits(w, "the main window");
    // At that size the status bar shows, and every setting, "Save settings" too, can be
    // scrolled to.
    w.resize(kMaxWidth, kMaxHeight);
    QApplication::processEvents();
    ASSERT_NE(w.statusBar(), nullptr);
    EXPECT_TRUE(w.statusBar()->isVisible());
    EXPECT_LE(w.statusBar()->geometry().bottom(), w.height());
    auto* scroll = w.findChild<QScrollArea*>("tsUserScroll");
    ASSERT_NE(scroll, nullptr);
    // Wider settings (long captions in a large font) scroll sideways rather than being cut.
    if (scroll->widget()->minimumSizeHint().width() > scroll->viewport()->width()) {
        EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    }
    EXPECT_GE(scroll->widget()->width(), scroll->widget()->minimumSizeHint().width());
    auto* save = w.findChild<QPushButton*>("best");
    ASSERT_NE(save, nullptr);
    scroll->ensureWidgetVisible(save);
    QApplication::processEvents();
    EXPECT_FALSE(save->visibleRegion().isEmpty());

    TdtpDocument* doc = w.Document();
    std::vector<std::function<std::unique_ptr<TdtpShape>()>> kinds = {
        [] { return std::make_unique<TdtpRectangleShape>(); },
        [] { return std::make_unique<TdtpRoundRectShape>(); },
        [] { return std::make_unique<TdtpStarShape>(); },
        [] { return std::make_unique<TdtpLineShape>(); },
        [] { return std::make_unique<TdtpTextShape>(); },
        [] { return std::make_unique<TdtpMemoShape>(); },
        [] { return std::make_unique<TdtpPolygonText>(); },
        [] { return std::make_unique<TdtpPolygonMemo>(); },
        [] { return std::make_unique<TdtpCurvedText>(); },
        [] { return std::make_unique<TdtpWavyText>(); },
        [] { return std::make_unique<TdtpCropBitmap>(); },
        [] { return std::make_unique<TdtpExposedMetafile>(); },
    };
    for (const auto& make : kinds) {
        std::unique_ptr<TdtpShape> owned = make();
        TdtpShape* s = owned.get();
        SCOPED_TRACE(s->ClassName().toStdString());
        doc->ClearSelection();
        doc->ShapeAdd(std::move(owned));
        s->SetSelected(true);
        doc->SetFocusedShape(s);
        w.UpdateEditFrame();
        for (QWidget* tab : {w.findChild<QWidget*>("tsShape"), w.findChild<QWidget*>("tsEffect")}) {
            ASSERT_NE(tab, nullptr);
            w.findChild<QTabWidget*>("pcEdit")->setCurrentWidget(tab);
            QApplication::processEvents();
            ExpectFits(w, qPrintable(tab->objectName()));
        }
    }
    doc->SetModified(false);
    w.close();
}

TEST_F(WindowSizes, ThePrintPreviewFits)
{
    TfrmMain w(folders, {});
    w.FormCreate();
    int opened = 0;
    w.PreviewOpened = [&](TfrmDemo& F) {
        ++opened;
        F.show();
        QApplication::processEvents();
        ExpectFits(F, "the print preview");
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w.acprintpreviewExecute();
    EXPECT_EQ(opened, 1);
    w.Document()->SetModified(false);
    w.close();
}

TEST_F(WindowSizes, EveryDialogFits)
{
    {
        TPrintDialogEx d(QStringLiteral("A printer with a rather long name, as CUPS queues have"));
        ExpectFits(d, "the print dialog");
    }
    {
        TfrmCropBitmap d;
        ExpectFits(d, "the crop dialog");
    }
    {
        // A long message wraps; it does not widen or lengthen the box past the screen.
        QString text;
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("A sentence of a long message that goes on and on. ");
        TLangMessageForm d(text, mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel}, 0);
        ExpectFits(d, "the message box");
    }
    {
        TLangInputForm d(QStringLiteral("Name"), QStringLiteral("Page name:"), QString(), 0);
        ExpectFits(d, "the input box");
    }
    {
        TPlaceholderForm d(QStringLiteral("frmStart"), QStringLiteral("Start"));
        ExpectFits(d, "a placeholder form");
    }
    {
        // The gallery, the start dialog and the wizard.
        auto forms = CreateProgramForms(folders, {});
        for (const char* name : {"Form11", "welcome", "creator"}) {
            QWidget* form = forms->frmMain->Form(QString::fromLatin1(name));
            ASSERT_NE(form, nullptr) << name;
            ExpectFits(*form, name);
        }
    }
}
