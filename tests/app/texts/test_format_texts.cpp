// What the sheet formats, the print preview and their exports say, in every shipped language:
// the naming dialog of a new layout, the preview's export dialog and its refusals, the reasons
// a layout cannot be stored or used, the card's size in the status line, the format editor's
// note on a kept margin, a crop that cannot be changed, and the profile lists' whole names.
#include "LanguageTextChecks.h"
#include "LanguageWindowTest.h"

#include "app/LangConstants.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "output/AddFormat1.h"
#include "output/DataModule.h"
#include "output/FormatSeed.h"
#include "output/NewFormat1.h"
#include "output/SheetLayout.h"
#include "output/SheetPrint.h"
#include "output/frmDemo.h"
#include "platform/db/DbTable.h"
#include "platform/lang/LangManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace plakora;

namespace {

class FormatTexts : public TLanguageWindowTest
{
protected:
    void SetUp() override
    {
        TLanguageWindowTest::SetUp();
        QDir().mkpath(folders.ExeDir + "data");
        ASSERT_TRUE(QFile::copy(SourceContentDir() + "/data/card-sheets.csv",
                                folders.ExeDir + "data/card-sheets.csv"));
        Start();
        editor = dynamic_cast<TAddFormat1*>(main->Form(QStringLiteral("AddFormat1")));
        ASSERT_NE(editor, nullptr);
    }
    // Presses "Change Layout" and runs Steps inside the shown editor.
    void InEditor(const std::function<void(TAddFormat1&)>& Steps)
    {
        bool ran = false;
        QTimer::singleShot(0, editor, [&] {
            ran = true;
            Steps(*editor);
            if (editor->isVisible()) editor->reject();
        });
        main->findChild<QPushButton*>("sBitBtn4")->click();
        EXPECT_TRUE(ran);
    }
    static void Pick(QListWidget* List, const QString& Text)
    {
        const QList<QListWidgetItem*> found = List->findItems(Text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << Text.toStdString();
        List->setCurrentItem(found.first());
    }
    QString Status() const { return main->StatusPanel(1)->text(); }

    TAddFormat1* editor = nullptr;
};

void ExpectText(const QString& Shown, const TLangFile& File, const char* Name)
{
    const QString wording = File.Constant(QString::fromLatin1(Name));
    ASSERT_FALSE(wording.isEmpty()) << Name;
    EXPECT_TRUE(HoldsText(Shown, wording)) << Name << ": " << Shown.toStdString();
}

} // namespace

TEST_F(FormatTexts, TheNamingDialogOfANewLayoutSpeaksTheLanguage)
{
    ForEachLanguage([&](const char*, const TLangFile& File) {
        QStringList labels;
        QString layout, arrange;
        InEditor([&](TAddFormat1& E) {
            E.sBitBtn4->click(); // Modify
            arrange = E.sBitBtn8->text();
            E.ExecNewFormat = [&](TNewFormat1& D) {
                // The captions beside the three fields.
                for (QWidget* field :
                     std::initializer_list<QWidget*>{D.Catalog1, D.sNameLoc1, D.sName1}) {
                    auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
                    auto* label =
                        form ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
                    labels << (label ? label->text() : QStringLiteral("(no caption)"));
                }
                layout = D.sName1->text();
                return false;
            };
            E.sBitBtn2->click(); // Save as new
        });
        ASSERT_EQ(labels.size(), 3);
        EXPECT_EQ(labels[0], File.Value("NewFormat1", "lbCatalog.Caption"));
        EXPECT_EQ(labels[1], File.Value("NewFormat1", "lbNameLoc.Caption"));
        EXPECT_EQ(labels[2], File.Value("NewFormat1", "lbName.Caption"));
        EXPECT_EQ(layout, FormatLangText(File.Constant("strLayoutCopyName"), {"A4 2x5"}));
        // The editor's button that arranges the cards.
        EXPECT_EQ(arrange, File.Value("AddFormat1", "Auto1.Caption"));
    });
}

TEST_F(FormatTexts, TheEditorStartedInTheStoredLanguageSpeaksItTheFirstTime)
{
    // The program started in a language stored in its settings; the editor opened once.
    for (const auto& [language, id] :
         {std::pair<const char*, int>{"Deutsch", 1031}, {"Polski", 1045}, {"English", 1033}}) {
        SCOPED_TRACE(language);
        program.reset();
        main = nullptr;
        QSettings ini(folders.AppDataDir + "Plakora.ini", QSettings::IniFormat);
        ini.setValue("View/Language2", id);
        ini.sync();
        Start();
        ASSERT_EQ(main->LangManager()->CurrentLanguageId(), id);
        editor = dynamic_cast<TAddFormat1*>(main->Form(QStringLiteral("AddFormat1")));
        ASSERT_NE(editor, nullptr);
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContentDir() + "/lang/" + language + ".lng"));
        QString arrange;
        InEditor([&](TAddFormat1& E) {
            E.sBitBtn4->click(); // Modify
            arrange = E.sBitBtn8->text();
        });
        EXPECT_EQ(arrange, file.Value("AddFormat1", "Auto1.Caption"));
        main->Document()->SetModified(false);
    }
}

TEST_F(FormatTexts, TheEditorsNoteOnAKeptMarginSpeaksTheLanguage)
{
    ForEachLanguage([&](const char*, const TLangFile& File) {
        QString note, tip;
        InEditor([&](TAddFormat1& E) {
            E.svendor1->setCurrentIndex(E.svendor1->findText("Avery"));
            Pick(E.sLocname1, "5305");
            E.sBitBtn4->click(); // Modify
            auto* label = E.findChild<QLabel*>("lbTMargin1Kept");
            ASSERT_NE(label, nullptr);
            note = label->text();
            tip = E.TMargin1->toolTip();
            E.sBitBtn6->click();
        });
        ExpectText(note, File, "strLengthKept");
        ExpectText(tip, File, "strLengthKeptTip");
    });
}

TEST_F(FormatTexts, ThePreviewsExportAndRefusalsSpeakTheLanguage)
{
    ForEachLanguage([&](const char*, const TLangFile& File) {
        QString title, printerTip;
        int shownDialogs = 0;
        bool posted = true;
        requests.clear();
        chosenFile.clear();
        main->PreviewOpened = [&](TfrmDemo& F) {
            printerTip = F.sBitBtn10->toolTip();
            // A file dialog that shows itself, past the program's dialogs, is closed and counted.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &F, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                        ++shownDialogs;
                        d->reject();
                    }
            });
            poll.start(10);
            F.sBitBtn5->click();
            poll.stop();
            if (!requests.empty()) title = requests.back().Title;
            F.sfmargx->setFocus();
            F.sfmargx->selectAll();
            QTest::keyClicks(F.sfmargx, "-25");
            QTest::keyClick(F.sfmargx, Qt::Key_Return);
            posted = F.PostRecord();
            F.CancelRecord();
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        main->acprintpreviewExecute();
        EXPECT_EQ(shownDialogs, 0);
        EXPECT_EQ(title, File.Constant("strSheetExportTitle"));
        EXPECT_FALSE(printerTip.isEmpty());
        EXPECT_TRUE(printerTip == File.Constant("strNoPrinterSettingsTip") ||
                    printerTip == File.Constant("strPrinterSettingsTip"))
            << printerTip.toStdString();
        EXPECT_FALSE(posted);
        ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
        ExpectText(messages[0], File, "strRowMarginOutside");

        // A preview of a format without layouts is refused in the language.
        TListLayoutSource none;
        TPreviewContext ctx;
        ctx.MainDocument = main->Document();
        ctx.Layouts = &none;
        TfrmDemo form(ctx);
        QString refused;
        try {
            form.Prepare();
        } catch (const EDtpError& e) {
            refused = e.Message();
        }
        ExpectText(refused, File, "strPreviewNoLayout");
        // A sheet the export refuses.
        ExpectText(CheckSheetExport(0, 297, 300), File, "strSheetNoArea");
        ExpectText(CheckSheetExport(5000, 5000, 600), File, "strSheetImageTooLarge");
        // Layouts that cannot be laid out.
        TSheetLayoutInput in = SheetLayoutInput(StandardFormatRow(), 90, 50, 0);
        in.gapX = -100 * 36000;
        ExpectText(QString::fromStdString(ComputeSheetLayout(in).error), File,
                   "strLayoutGapsOverlap");
    });
}

TEST_F(FormatTexts, UnusableLayoutsAndTheCardsSizeAreToldInTheLanguage)
{
    TSheetFormatRow broken = StandardFormatRow();
    broken.LOCNAME = "Broken";
    broken.NAME = "none";
    broken.DOCW = 0;
    TSheetFormatRow tall = StandardFormatRow();
    tall.LOCNAME = "Tall";
    tall.DOCH = 55;
    WriteFormatRows(main->DataModule()->dbase1, {broken, tall});
    // Shown, the window keeps the user's steps.
    main->show();
    main->FadeTimer()->stop();
    ForEachLanguage([&](const char*, const TLangFile& File) {
        TMainGlobals& g = main->Globals();
        g.Vendor = "Standard";
        g.PaperModel = "Standard 90x50";
        g.PaperPrint.clear();
        main->sdblselectClick();
        messages.clear();
        // A format whose only layout cannot be used: the fallback, and the reason.
        g.PaperModel = "Broken";
        main->sdblselectClick();
        ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
        ExpectText(messages[0], File, "strLayoutsUnusable");
        ExpectText(messages[0], File, "strRowNoCard");
        // Another card size: the status line.
        g.PaperModel = "Tall";
        main->sdblselectClick();
        ExpectText(Status(), File, "strCardResized");
        main->UpdateActions();
        // Undone, the card is back on the tall layout; redone, it has the layout's size again.
        main->Action(QStringLiteral("acUndo"))->trigger();
        ExpectText(Status(), File, "strCardKeepsSize");
        main->UpdateActions();
        main->Action(QStringLiteral("acRedo"))->trigger();
        ExpectText(Status(), File, "strCardSizeAgain");
    });
}

TEST_F(FormatTexts, ACropThatCannotBeChangedIsToldInTheLanguage)
{
    TdtpDocument& doc = *main->Document();
    auto crop = std::make_unique<TdtpCropBitmap>();
    crop->SetDocBounds(5, 5, 20, 10);
    TdtpCropBitmap* shape = crop.get();
    doc.ShapeAdd(std::move(crop));
    // The engine's messages reach the user as the program shows them.
    SetShowMessageHandler([this](const QString& Text) { messages << Text; });
    // Whatever fails while the crop changes (here the shape's change event) is told.
    shape->OnChange = [](TdtpShape*) { throw std::runtime_error("no room"); };
    ForEachLanguage([&](const char*, const TLangFile& File) {
        const TRect now = shape->CropRect();
        shape->SetCropRect({now.Left + 1, now.Top + 1, now.Right + 2, now.Bottom + 2});
        ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
        ExpectText(messages[0], File, "strCropCannotChange");
        EXPECT_TRUE(messages[0].contains("no room"));
        EXPECT_EQ(shape->CropRect(), now);
    });
    shape->OnChange = nullptr;
    SetShowMessageHandler(nullptr);
}

TEST_F(FormatTexts, TheProfileListsShowWholeProfileNamesOnA1280x720Window)
{
    // The window as large as a 1280 x 720 screen leaves it, on the CMYK settings.
    main->resize(1280, 690);
    main->show();
    main->EditTabs()->setCurrentIndex(0);
    main->SettingsTabs()->setCurrentWidget(main->CmykTab());
    ASSERT_GT(main->CmykProfileList()->count(), 0) << "no CMYK profile installed";
    ForEachLanguage([&](const char*, const TLangFile&) {
        QApplication::processEvents();
        for (QComboBox* list : {main->RgbProfileList(), main->CmykProfileList()}) {
            SCOPED_TRACE(list->objectName().toStdString());
            ASSERT_TRUE(list->isVisible());
            // The room for the chosen profile's name beside the list's arrow.
            QStyleOptionComboBox o;
            o.initFrom(list);
            o.frame = list->hasFrame();
            const int room =
                list->style()
                    ->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, list)
                    .width();
            for (int i = 0; i < list->count(); ++i)
                EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)), room)
                    << list->itemText(i).toStdString();
        }
    });
}
