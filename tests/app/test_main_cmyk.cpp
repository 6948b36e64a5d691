// The main window's CMYK proofing and exports, through its real controls and actions: the
// proofing effects of the current page (added, updated, switched off, never on the outline),
// the handlers that act only with "CMYK" ticked and the tab shown, an opened document taking
// the settings, new shapes proofed, and the image and CMYK exports of the card page with the
// window's state given back however they end.
#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "MainWindowTestFolders.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpTextKinds.h"
#include "output/ExportCMYK.h"
#include "output/ExportImage.h"
#include "platform/color/CmykConverter.h"
#include "platform/color/IccProfiles.h"
#include "platform/imageio/ImageIO.h"
#include "support/IccTestProfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// Fixture around a real TfrmMain whose message and file dialogs are replaced by handlers. Messages
// and file requests collect in members, and a file dialog returns whatever path the test last put
// in answer. The doc pointer is borrowed from the window, so a test that loads a document has to
// fetch it again before using doc, Add() or a file dialog.
class MainCmyk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(TestRgbProfile().isEmpty());
        ASSERT_FALSE(TestCmykProfile().isEmpty());
        SetIccProfileFolders({});
        const TAppFolders folders = PrepareMainWindowTest(dir);
        RegisterTextShapeClasses();
        // Both handlers go in before the window exists, so a dialog raised while it is built is
        // answered at once instead of waiting for a user. The earlier handlers are kept for
        // TearDown.
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& R) {
            messages << R.Msg;
            return ModalResults::mrOk;
        });
        // The file handler runs in the middle of an export, so it can sample window state that is
        // given back by the time the action returns. It reads doc, which must therefore be set
        // before the first file dialog.
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest& R) {
            requests.push_back(R);
            undoWhileAsked = doc->UndoEnabled();
            bleedWhileAsked = ShowBleed()->isChecked();
            return answer;
        });
        w = std::make_unique<TfrmMain>(folders, QStringList{});
        w->FormCreate();
        w->resize(1000, 700);
        w->show();
        // With the timer stopped, none of its ticks can reach the window while a test runs an
        // event loop.
        w->FadeTimer()->stop();
        doc = w->Document();
        // Each page in turn is made current and emptied. Deleting index 0 until the count is zero
        // avoids stepping over shapes as the indexes move down.
        for (int32_t p = 0; p < doc->PageCount(); ++p) {
            doc->SetCurrentPageIndex(p);
            while (doc->ShapeCount() > 0)
                doc->ShapeDelete(0);
        }
        doc->SetCurrentPageIndex(0);
        // Cleared after the deletions, so undo counts in the tests contain only the tests' own
        // steps.
        doc->UndoClear();
        // The profiles the tests use, chosen while proofing is off.
        ASSERT_TRUE(TExportCMYK::SelectFile(*w->RgbProfileList(), TestRgbProfile()));
        ASSERT_TRUE(TExportCMYK::SelectFile(*w->CmykProfileList(), TestCmykProfile()));
    }
    void TearDown() override
    {
        // The modified mark goes first, so close() meets a document without unsaved changes.
        doc->SetModified(false);
        w->close();
        w.reset();
        // Handed back only once the window is gone, because closing or destroying it could still
        // raise a dialog. The fixture's handlers capture this and must not outlive it.
        SetMessageDialogHandler(oldMessages);
        SetFileDialogHandler(oldFiles);
    }
    // Adds a rectangle to the current page. The document takes ownership, so the plain pointer is
    // read before the move and stays valid only while the document keeps the shape. All shapes get
    // the same bounds and differ by name alone.
    TdtpShape* Add(const char* Name = "")
    {
        auto s = std::make_unique<TdtpRectangleShape>();
        s->SetDocBounds(5, 5, 20, 10);
        s->SetName(QString::fromLatin1(Name));
        TdtpShape* p = s.get();
        doc->ShapeAdd(std::move(s));
        return p;
    }
    // Gathers the proofing effects in effect order. A shape that cannot carry effects gives the
    // same empty result as one without proofs, so the size tells none, one and a duplicate apart.
    static std::vector<TdtpCMYKEffect*> Proofs(TdtpShape* S)
    {
        std::vector<TdtpCMYKEffect*> v;
        if (auto* e = dynamic_cast<TdtpEffectShape*>(S))
            for (int32_t i = 0; i < e->EffectCount(); ++i)
                if (auto* c = dynamic_cast<TdtpCMYKEffect*>(e->Effects(i))) v.push_back(c);
        return v;
    }
    // Found by object name on each call, so it follows the current window; renaming the control in
    // the form would make this return null.
    QCheckBox* ShowBleed() const { return w->findChild<QCheckBox*>("sCheckBox4"); }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    TdtpDocument* doc = nullptr;
    TMessageDialogHandler oldMessages;
    TFileDialogHandler oldFiles;
    QStringList messages;
    std::vector<TFileDialogRequest> requests;
    QString answer;
    // Both start as true, the opposite of what the image export test expects, so that test also
    // fails if the file dialog is never reached.
    bool undoWhileAsked = true, bleedWhileAsked = true;
};

} // namespace

// The outline is still walked although it gets no effect: five plain shapes and the outline make
// six, and three steps each give the bar's maximum of 18.
TEST_F(MainCmyk, TickingCmykProofsEveryShapeButTheOutlineAndUntickingSwitchesThemOff)
{
    std::vector<TdtpShape*> shapes;
    for (int i = 0; i < 5; ++i)
        shapes.push_back(Add());
    // This shape equals the other five in class and bounds; only its name sets it apart, so the
    // name decides that it gets no proof.
    TdtpShape* outline = Add("obwdnow");
    // Taken after the shapes are added, since adding them may record steps of its own.
    const int32_t undos = doc->UndoCount();
    ASSERT_TRUE(w->CmykTabVisible());
    // click() emits the clicked signal as a user's press does; setChecked() would change the box
    // without it.
    w->ProofingBox()->click();
    ASSERT_TRUE(w->ProofingBox()->isChecked());
    for (TdtpShape* s : shapes) {
        const auto p = Proofs(s);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_TRUE(p[0]->Enabled());
        // The effect stores the intent as text holding the index of the intent list, here the
        // first entry.
        EXPECT_EQ(p[0]->intentprofile(), "0");
        EXPECT_EQ(p[0]->srcprofile(), TestRgbProfile());
        EXPECT_EQ(p[0]->destprofile(), TestCmykProfile());
        EXPECT_FALSE(p[0]->blackcomp());
        EXPECT_TRUE(p[0]->HasTransform()) << p[0]->ProofError().toStdString();
    }
    EXPECT_TRUE(Proofs(outline).empty());
    EXPECT_EQ(w->ProofingProgressMaximum(), 18) << "three steps a shape";
    EXPECT_FALSE(w->ProofingProgress()->isVisible());
    EXPECT_EQ(doc->UndoCount(), undos) << "proofing records no undo";
    EXPECT_TRUE(doc->UndoEnabled());

    w->ProofingBox()->click();
    for (TdtpShape* s : shapes) {
        const auto p = Proofs(s);
        ASSERT_EQ(p.size(), 1u) << "the effects stay";
        EXPECT_FALSE(p[0]->Enabled());
    }
    // Ticking again adds no second effect.
    w->ProofingBox()->click();
    EXPECT_EQ(Proofs(shapes[0]).size(), 1u);
}

// The bar shows the walk over the page in steps: every one of a few shapes' steps, about 200
// moves for a large page (each move formats and paints the bar), always up to its end.
TEST_F(MainCmyk, TheProofingBarMovesInBoundedStepsUpToItsEnd)
{
    int already = 0;
    for (const int shapes : {4, 60, 2000}) {
        SCOPED_TRACE(shapes);
        // The shapes build up from round to round: 4, then 56 more, then 1940 more. The page is
        // never emptied in between.
        for (; already < shapes; ++already)
            Add();
        // The bar emits valueChanged only when its value differs from the last, so each entry here
        // is one real move.
        std::vector<int> values;
        bool shownWhileMoving = true;
        QProgressBar* bar = w->ProofingProgress();
        const QMetaObject::Connection watch =
            QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
                values.push_back(v);
                // The start at 0 is set before the bar shows.
                if (v > 0) shownWhileMoving = shownWhileMoving && !bar->isHidden();
            });
        // While proofing is off (as a card opens) the walk visits every shape and adds nothing.
        ASSERT_FALSE(w->ProofingBox()->isChecked());
        w->ReapplyProofing();
        // The watching lambda refers to locals of this round while the bar lives on, so the
        // connection has to end before the round does.
        QObject::disconnect(watch);
        const int steps = 3 * shapes;
        EXPECT_EQ(w->ProofingProgressMaximum(), steps);
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.back(), steps);
        // The start at 0, then the moves.
        EXPECT_LE(int(values.size()), 1 + std::min(steps, 200));
        // The lower bound proves that the bar does not simply jump to its end. 4 shapes make 12
        // steps, so 12 or 13 values; 60 make 180, so 150 to 181; 2000 make 6000, so 150 to 201.
        EXPECT_GE(int(values.size()), std::min(steps, 150));
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_TRUE(shownWhileMoving);
        EXPECT_TRUE(bar->isHidden());
    }
}

// Shape a starts with two proofs added by hand and b with none, so one tick has to update the
// existing effects of a and add a single one to b.
TEST_F(MainCmyk, SettingsReachEveryProofOnlyWhileCmykIsTicked)
{
    TdtpShape* a = Add();
    auto* e = dynamic_cast<TdtpEffectShape*>(a);
    ASSERT_NE(e, nullptr);
    e->EffectAddClass(TdtpCMYKEffect::StaticClass(), false);
    e->EffectAddClass(TdtpCMYKEffect::StaticClass(), false);
    TdtpShape* b = Add();
    w->ProofingBox()->click();
    ASSERT_EQ(Proofs(a).size(), 2u) << "a shape with proofs gets no third";
    for (TdtpCMYKEffect* p : Proofs(a)) {
        EXPECT_TRUE(p->Enabled());
        EXPECT_EQ(p->destprofile(), TestCmykProfile());
    }
    // Changing the index from code emits currentIndexChanged, so the proofs are expected to follow
    // without a call to a handler.
    w->IntentList()->setCurrentIndex(2);
    for (TdtpShape* s : {a, b})
        for (TdtpCMYKEffect* p : Proofs(s))
            EXPECT_EQ(p->intentprofile(), "2");
    w->BlackPointBox()->click();
    EXPECT_TRUE(Proofs(b)[0]->blackcomp());

    // Unticked: changes of the settings leave the proofs alone.
    w->ProofingBox()->click();
    w->IntentList()->setCurrentIndex(3);
    w->CmykProfileList()->setCurrentIndex(-1);
    w->BlackPointBox()->click();
    // Each setting now differs from what the proofs hold: intent 3 against "2", no CMYK profile
    // against the test profile, black point off against on. An update that slipped through would
    // show in one of these checks.
    for (TdtpCMYKEffect* p : Proofs(a)) {
        EXPECT_EQ(p->intentprofile(), "2");
        EXPECT_EQ(p->destprofile(), TestCmykProfile());
        EXPECT_TRUE(p->blackcomp());
        EXPECT_FALSE(p->Enabled());
    }
    // With the tab hidden, neither the box nor the settings act.
    ASSERT_TRUE(TExportCMYK::SelectFile(*w->CmykProfileList(), TestCmykProfile()));
    // The CMYK profile was selected again just before, so a missing profile cannot be the reason
    // why nothing happens; only the hidden tab is left.
    w->SettingsTabs()->setTabVisible(w->SettingsTabs()->indexOf(w->CmykTab()), false);
    EXPECT_FALSE(w->CmykTabVisible());
    // The box was unticked, so this click ticks it, yet the proofs stay off.
    w->ProofingBox()->click();
    EXPECT_FALSE(Proofs(a)[0]->Enabled());
    // Inserted while the box is ticked but its tab hidden: the tick alone is not enough for a new
    // shape to be proofed.
    TdtpShape* c = Add();
    w->DocumentShapeInsertClosed(c);
    EXPECT_TRUE(Proofs(c).empty());
}

// Add() puts the shape straight into the document, so the handler for a finished insertion is
// called by hand. The same window then saves and loads, which shows whether the file or the
// window's settings decide the state of a proof.
TEST_F(MainCmyk, NewShapesAndOpenedDocumentsFollowTheSettings)
{
    TdtpShape* first = Add();
    w->DocumentShapeInsertClosed(first);
    EXPECT_TRUE(Proofs(first).empty()) << "proofing is off";
    // Besides allowing proofs for later shapes, this tick proofs the first shape too, so both
    // shapes are saved with one enabled effect each.
    w->ProofingBox()->click();
    TdtpShape* inserted = Add();
    w->DocumentShapeInsertClosed(inserted);
    ASSERT_EQ(Proofs(inserted).size(), 1u);
    EXPECT_TRUE(Proofs(inserted)[0]->Enabled());
    EXPECT_EQ(Proofs(inserted)[0]->srcprofile(), TestRgbProfile());

    // Saved with proofing on, opened with it off: the proofs are there, switched off.
    const QString file = dir.filePath("proofed.pkd");
    w->SaveDocument(file);
    w->ProofingBox()->click();
    ASSERT_TRUE(w->LoadDocument(file));
    // The load may put another document in place, so the pointer is fetched again; the file
    // handler and TearDown use it as well.
    doc = w->Document();
    ASSERT_EQ(doc->CurrentPage()->GetShapeCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const auto p = Proofs(doc->CurrentPage()->GetShape(i));
        ASSERT_EQ(p.size(), 1u);
        EXPECT_FALSE(p[0]->Enabled());
    }
    // And opened with it on, they take the current intent.
    w->ProofingBox()->click();
    w->IntentList()->setCurrentIndex(1);
    // The file was saved with intent "0" while the list now stands at 1. The proof read from it
    // has to take the window's value, and no second effect may join it.
    ASSERT_TRUE(w->LoadDocument(file));
    doc = w->Document();
    const auto p = Proofs(doc->CurrentPage()->GetShape(0));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0]->Enabled());
    EXPECT_EQ(p[0]->intentprofile(), "1");
}

// Runs the export twice, once with a type it writes and once with one it refuses, because the
// window's state must come back on both ways out.
TEST_F(MainCmyk, TheImageExportWritesThePageAndGivesTheWindowBack)
{
    Add();
    TExportImage form;
    // Registers this local form under its object name, so the action opens the very form the test
    // holds. It has to be unregistered before the form goes out of scope.
    w->SetForm(form.objectName(), &form);
    ShowBleed()->setChecked(true);
    // setChecked() does not emit clicked, so the handler is called directly to make the window act
    // on the new state.
    w->sCheckBox4Click();
    struct Case
    {
        const char* File;
        bool Written;
    };
    for (const Case& c : {Case{"card.png", true}, Case{"card.gif", false}}) {
        SCOPED_TRACE(c.File);
        messages.clear();
        answer = dir.filePath(c.File);
        // The action does not return until the form is closed, so the clicks are queued first and
        // run from the form's own event loop. The form is the timer's context, and the captured
        // locals are still alive then.
        QTimer::singleShot(0, &form, [&] {
            form.cutmarks->click();
            form.saveimage1->click();
            form.close();
        });
        w->Action("N600DPI")->trigger();
        // Saving saw "Show Bleed" cleared and undo off.
        EXPECT_FALSE(bleedWhileAsked);
        EXPECT_FALSE(undoWhileAsked);
        EXPECT_TRUE(ShowBleed()->isChecked()) << "given back";
        EXPECT_TRUE(doc->UndoEnabled());
        // Override cursors are stacked, so a null here means that each one set during the export
        // was also taken off, after the refused file too.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().DefaultSuffix, "jpg");
        // The dialog proposes a JPEG file and offers the types the export writes.
        EXPECT_TRUE(requests.back().Selected.endsWith(".jpg"))
            << requests.back().Selected.toStdString();
        EXPECT_TRUE(requests.back().Filter.contains("*.jpg"));
        EXPECT_TRUE(requests.back().Filter.contains("*.png"));
        EXPECT_EQ(QFile::exists(answer), c.Written);
        // The two outcomes exclude each other: the written PNG stays silent, the refused GIF gives
        // at least one message and leaves no file.
        EXPECT_EQ(messages.isEmpty(), c.Written) << messages.join("; ").toStdString();
        if (c.Written) {
            const TImageInfo info = ReadImageInfo(ReadBytes(answer));
            // PNG stores whole pixels per metre. 600 dpi is 23622.05, stored as 23622 and read
            // back as 599.999, so an exact comparison would fail.
            EXPECT_NEAR(info.DpiX, 600, 0.02);
            const TdtpPage* page = doc->CurrentPage();
            // The border adds 20 mm to the page's width. A page 90 mm wide would give 110 / 25.4 *
            // 600 = 2598.4, so 2598 pixels.
            EXPECT_EQ(info.Width, std::lround((page->PageWidth() + 20) / 25.4 * 600))
                << "the border is in the file";
            EXPECT_EQ(w->Folders().DocumentsDir, dir.path()) << "the next dialogs start here";
        }
    }
    EXPECT_FALSE(form.IsOpen());
    w->SetForm(form.objectName(), nullptr);
}

// The form is inspected while open, since its source is 1 only during the export and back at 0
// afterwards.
TEST_F(MainCmyk, TheCmykExportOfThePageTakesTheProofingSettings)
{
    Add();
    TExportCMYK form;
    w->SetForm(form.objectName(), &form);
    w->IntentList()->setCurrentIndex(1);
    answer = dir.filePath("card.tif");
    int32_t mode = -1, intent = -1;
    QTimer::singleShot(0, &form, [&] {
        // Read before the form's controls are touched, so both values are what the window passed
        // in and not something the test set.
        mode = form.ExportSource();
        intent = form.sintent->currentIndex();
        form.sRadioGroup1Tiff->setChecked(true);
        form.semprof->setChecked(true);
        form.sButton1->click();
        form.close();
    });
    w->Action("CMYKExport1")->trigger();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(intent, 1);
    EXPECT_EQ(form.ExportSource(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Filter, "TIFF Image File (*.tif)");
    EXPECT_EQ(form.LastFile(), answer);
    const TImageInfo info = ReadImageInfo(ReadBytes(answer));
    EXPECT_EQ(info.Type, TImageFileType::Tiff);
    // No resolution is chosen in the form, so this is the one it starts with.
    EXPECT_NEAR(info.DpiX, 300, 0.01);
    EXPECT_TRUE(doc->UndoEnabled());
    w->SetForm(form.objectName(), nullptr);
}

// Exports the same card as PNG and as CMYK TIFF, converts the PNG's pixels with the same profiles
// and compares each ink of each pixel. Any difference in how the two exports render the page shows
// up as a difference in ink.
TEST_F(MainCmyk, TheCmykExportIsTheImageExportOfTheCardConverted)
{
    // Edges that fall inside pixels: a turned box (rendered through its cache), an ellipse
    // and a translucent star over a coloured background.
    auto back = std::make_unique<TdtpRectangleShape>();
    back->SetDocBounds(0, 0, 90, 50);
    back->SetFillColor(TColor(0x20A0F0));
    back->SetUseOutline(false);
    doc->ShapeAdd(std::move(back));
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetDocBounds(10.13f, 7.37f, 30.3f, 20.7f);
    box->SetFillColor(TColor(0x802010));
    box->SetDocAngle(17);
    doc->ShapeAdd(std::move(box));
    auto ellipse = std::make_unique<TdtpEllipseShape>();
    ellipse->SetDocBounds(45.31f, 9.77f, 33.3f, 27.1f);
    ellipse->SetFillColor(TColor(0x10C040));
    ellipse->SetOutlineColor(TColor(0x000080));
    ellipse->SetOutlineWidth(0.7f);
    doc->ShapeAdd(std::move(ellipse));
    auto star = std::make_unique<TdtpStarShape>();
    star->SetDocBounds(30.5f, 25.25f, 21.1f, 19.9f);
    star->SetFillColor(TColor(0xF000F0));
    // Being translucent, the star mixes with what lies under it, so both exports must also stack
    // and blend the shapes alike.
    star->SetMasterAlpha(180);
    doc->ShapeAdd(std::move(star));
    // The card as the window shows it, with the caches its painting builds.
    w->repaint();
    QApplication::processEvents();

    TExportImage image;
    w->SetForm(image.objectName(), &image);
    TExportCMYK cmyk;
    w->SetForm(cmyk.objectName(), &cmyk);
    struct Case
    {
        int DpiIndex; // of both dialogs' lists
        int Dpi;
    };
    for (const Case& c : {Case{0, 300}, Case{1, 600}}) {
        SCOPED_TRACE(c.Dpi);
        const QString png = dir.filePath(QStringLiteral("card%1.png").arg(c.Dpi));
        const QString tif = dir.filePath(QStringLiteral("card%1.tif").arg(c.Dpi));
        // Both dialogs ask through the one file handler, so the answer has to be changed before
        // each export.
        answer = png;
        QTimer::singleShot(0, &image, [&] {
            image.saveimage1->click();
            image.close();
        });
        // The image export takes its resolution from the action that opens it, the CMYK export
        // from its list; the two must agree for the sizes to match.
        w->Action(c.Dpi == 300 ? "N300DPI" : "N600DPI")->trigger();
        answer = tif;
        QTimer::singleShot(0, &cmyk, [&] {
            cmyk.sRadioGroup1Tiff->click();
            cmyk.sComboBox1->setCurrentIndex(c.DpiIndex);
            cmyk.sButton1->click();
            cmyk.close();
        });
        w->Action("CMYKExport1")->trigger();
        // Stops here if either export complained, before files that may not exist are opened.
        ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

        QImage rgb(png);
        ASSERT_FALSE(rgb.isNull());
        // Gives one 32-bit value per pixel whatever format the PNG was read in, which the cast to
        // TColor32 below relies on.
        rgb = rgb.convertToFormat(QImage::Format_RGB32);
        TIFF* t = TIFFOpen(QFile::encodeName(tif).constData(), "r");
        ASSERT_NE(t, nullptr);
        uint32_t tw = 0, th = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
        ASSERT_EQ(int(tw), rgb.width());
        ASSERT_EQ(int(th), rgb.height());
        // Uses the two profiles SetUp selected and intent 0, the entry the window's list starts
        // with.
        const TCmykConverter convert(TestRgbProfile(), TestCmykProfile(), 0, false);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(t))), want(size_t(tw) * 4);
        int worst = 0, wx = -1, wy = -1;
        for (uint32_t y = 0; y < th; ++y) {
            ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
            convert.Convert(reinterpret_cast<const TColor32*>(rgb.constScanLine(int(y))),
                            want.data(), int32_t(tw));
            // Only the largest difference and its place are kept, so a mismatch gives one message
            // instead of one per sample. There are four inks a pixel, so sample 4002 lies in
            // column 1000.
            for (size_t i = 0; i < want.size(); ++i)
                if (std::abs(int(row[i]) - int(want[i])) > worst) {
                    worst = std::abs(int(row[i]) - int(want[i]));
                    wx = int(i / 4);
                    wy = int(y);
                }
        }
        TIFFClose(t);
        // Allows two levels of 255 per ink. If all samples are equal, the position stays at -1,-1.
        EXPECT_LE(worst, 2) << "at " << wx << "," << wy;
    }
    w->SetForm(image.objectName(), nullptr);
    w->SetForm(cmyk.objectName(), nullptr);
}
