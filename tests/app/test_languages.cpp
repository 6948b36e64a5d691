// Languages and skins of the main window: the shipped language files complete for every form
// and constant (placeholders kept), the language change putting back the card and paper labels
// and the combo choices, the translated contact label, the help entry's rule, the page tabs,
// the first listed language, the skin change with "Office 2007", the track bars, and the
// start dialog's choosers working through the window's. The splash and the About box.
#include "MainWindowTestFolders.h"

#include "app/ContactFields.h"
#include "app/FrameClasses.h"
#include "app/LangConstants.h"
#include "app/LanguageForms.h"
#include "app/ProgramEntry.h"
#include "app/contacts/ContactFieldEdit.h"
#include "app/contacts/ContactPanel.h"
#include "app/contacts/ContactTransfer.h"
#include "app/forms/ImageDialogs.h"
#include "app/forms/Welcome.h"
#include "app/forms/spls.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "output/DataModule.h"
#include "output/ExportImage.h"
#include "panels/colour/ColorDialogEx.h"
#include "panels/colour/ScreenCapture.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frInlay.h"
#include "panels/frames/ColorAdjustDlg.h"
#include "panels/gradients/GradBuilder.h"
#include "panels/retouch/RDworkshop1.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/lang/LangFile.h"
#include "platform/lang/LangManager.h"
#include "platform/skin/SkinManager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// The content folder of the source tree, given by the build. The ShippedLanguages tests read the
// language files there directly, while the fixture copies them into a temporary program folder.
const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
// The files that must be complete. The fixture's Romana.lng is left out on purpose, as it holds
// just a few texts.
const QStringList Shipped = {"English.lng", "Polski.lng", "Deutsch.lng"};

// A failed open ends only this helper, because ASSERT_TRUE returns from the function it stands in.
// The file is flushed and closed when f goes out of scope, so it can be read as soon as the call
// returns.
void Write(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// The placeholders of a text in order ("%d", "%1", "%s").
QStringList Placeholders(const QString& Text)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("%[ds1-9]"));
    for (auto it = re.globalMatch(Text); it.hasNext();)
        out << it.next().captured(0);
    // Sorting lets a translation change the word order: "%1 of %2" and "%2: %1" both give %1, %2.
    // Repeats are kept, so a placeholder that is dropped or doubled still makes the lists differ.
    out.sort();
    return out;
}

// Gives each test a temporary program folder with the shipped languages and skins and one small
// extra language. Windows made by Create() share that folder within a test, so a second one sees
// what the first has saved. The tests hold their windows in local variables, which are gone before
// the folder is removed.
class Languages : public ::testing::Test
{
protected:
    // ExeDir is joined directly with "lang" and "skins", so it has to end in a separator. If the
    // temporary folder cannot be made, the assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        CopyFolder(SourceContent + "/lang", folders.ExeDir + "lang");
        CopyFolder(SourceContent + "/skins", folders.ExeDir + "skins");
        // A Romanian file of a few texts: the help entry keeps its plain caption.
        Write(folders.ExeDir + "lang/Romana.lng",
              "[$LANGUAGE]\nLANGID=1048\n[frmMain]\nHelp1.Caption=&Ajutor\n"
              "acPagePrev.Caption=Față\nacPageNext.Caption=Spate\n");
    }
    std::unique_ptr<TfrmMain> Create()
    {
        auto w = std::make_unique<TfrmMain>(folders, QStringList());
        // Construction alone does not finish the window. FormCreate has to follow before a test
        // uses it, so tests take their windows from here.
        w->FormCreate();
        return w;
    }
    // Picks a language as a user would, by its shown name, and then calls the change handler
    // itself. An unknown name fails here but returns only to the test, which then goes on in the
    // old language.
    void Choose(TfrmMain& W, const QString& Name)
    {
        const int i = W.LanguageList()->findText(Name);
        ASSERT_GE(i, 0) << Name.toStdString();
        W.LanguageList()->setCurrentIndex(i);
        W.cbLanguageChange();
    }
    QStringList Tabs(TfrmMain& W)
    {
        QStringList t;
        for (int i = 0; i < W.PageTabs()->count(); ++i)
            t << W.PageTabs()->tabText(i);
        return t;
    }
    QTemporaryDir dir;
    TAppFolders folders;
};

} // namespace

TEST(ShippedLanguages, CompleteForEveryFormAndConstant)
{
    QTemporaryDir dir;
    TAppFolders folders = PrepareMainWindowTest(dir);
    // The forms list holds plain pointers to widgets that program owns. program is declared first
    // and so is destroyed after everything that refers to it.
    auto program = CreateProgramForms(folders, {});
    TTranslatedForms forms = MakeTranslatedForms(*program);
    std::vector<TLangEntry> entries;
    for (QWidget* f : forms.Forms) {
        std::vector<TLangEntry> e = TLangManager::CollectEntries(f);
        entries.insert(entries.end(), e.begin(), e.end());
    }
    // Guards the loops below: if collecting the entries broke and gave few or none, they would
    // have little to check and would pass for the wrong reason.
    ASSERT_GT(entries.size(), 300u);
    QSet<QString> sections;
    // Section names are compared in lower case, since the object names they come from mix cases.
    for (const TLangEntry& e : entries)
        sections.insert(e.Section.toLower());
    for (const char* s : {"frmmain", "welcome", "spls", "fmhistogram", "frmdemo", "frshape"})
        EXPECT_TRUE(sections.contains(s)) << s;
    TLangFile english;
    ASSERT_TRUE(english.LoadFromFile(SourceContent + "/lang/English.lng"));
    QSet<uint16_t> ids;
    for (const QString& name : Shipped) {
        SCOPED_TRACE(name.toStdString());
        TLangFile f;
        ASSERT_TRUE(f.LoadFromFile(SourceContent + "/lang/" + name));
        EXPECT_EQ(f.SkippedLines(), 0);
        EXPECT_NE(f.LangId(), 0);
        ids.insert(f.LangId());
        int missing = 0;
        // The counter goes up only for a missing text, because && stops at a text that is found.
        // The first 20 are reported by name; further ones are counted silently, as the test has
        // failed by then and a badly outdated file would flood the log.
        for (const TLangEntry& e : entries)
            if (!f.HasValue(e.Section, e.Key) && ++missing <= 20)
                ADD_FAILURE() << "no text for [" << e.Section.toStdString() << "] "
                              << e.Key.toStdString() << " (\"" << e.Text.toStdString() << "\")";
        for (const TLangConstantText& c : ProgramConstants()) {
            EXPECT_TRUE(f.HasValue(TLangFile::ConstantsSection, c.Name)) << c.Name.toStdString();
            // A translation keeps the placeholders of the English text.
            EXPECT_EQ(Placeholders(f.Constant(c.Name)), Placeholders(c.English))
                << c.Name.toStdString();
        }
        // Every web page is one the program opens.
        for (const char* url : {"template", "update", "officialsite"})
            EXPECT_TRUE(f.Constant(url).startsWith("https://")) << url;
    }
    // A set drops duplicates, so this also proves that no two files share a language identifier:
    // three files with two identifiers would leave only two elements.
    EXPECT_EQ(ids, QSet<uint16_t>({1033, 1045, 1031}));
    // The English file is the forms' built-in texts.
    for (const TLangEntry& e : entries) {
        // Labels that show a card or paper size get their text at run time, so the file's text may
        // differ from the form's. Keys the file lacks are skipped too, as the loop above has
        // already reported them.
        if (english.HasValue(e.Section, e.Key) && !e.Key.startsWith("sbus") &&
            e.Key != "edDefaultPageWidth.Caption") {
            EXPECT_EQ(english.Value(e.Section, e.Key), e.Text)
                << e.Section.toStdString() << " " << e.Key.toStdString();
        }
    }
}

// Looks through every value of the English file for known misspellings and left-over Polish. The
// search is by substring and minds the case, so "BLur" is found while "Blur" passes.
TEST(ShippedLanguages, NoPolishOrMisspelledEnglish)
{
    TLangFile english;
    ASSERT_TRUE(english.LoadFromFile(SourceContent + "/lang/English.lng"));
    for (const QString& s : english.Sections())
        for (const QString& k : english.Keys(s)) {
            const QString v = english.Value(s, k);
            for (const char* bad :
                 {"beetwen", "Zaokr", "Tekst", "Nowy", "BLur", "Back ground", "Trasparent"})
                EXPECT_FALSE(v.contains(QString::fromLatin1(bad))) << k.toStdString();
            EXPECT_FALSE(v.contains(QRegularExpression(QStringLiteral("[ąęłńóśźżĄĘŁŃÓŚŹŻ]"))))
                << k.toStdString();
        }
}

TEST_F(Languages, ListAndStartLanguage)
{
    auto w = Create();
    // The built-in language is not listed; the files are, by file name.
    QStringList items;
    for (int i = 0; i < w->LanguageList()->count(); ++i)
        items << w->LanguageList()->itemText(i);
    // The order is that of the file names, but the name shown is not the file's: Romana.lng
    // appears as "Română", and the file the fixture wrote has only LANGID=1048 to tell that.
    EXPECT_EQ(items, QStringList({"Deutsch", "English", "Polski", "Română"}));
    // With no stored language the built-in identifier's file (English) is used.
    EXPECT_EQ(w->LangManager()->CurrentLanguageId(), 1033);
    EXPECT_EQ(w->LanguageList()->currentText(), "English");
    EXPECT_EQ(w->Globals().Language, "English");
    // The first entry is language 1, never the built-in 0.
    w->LanguageList()->setCurrentIndex(0);
    w->cbLanguageChange();
    // List positions and manager indices differ by one, because the built-in language takes index
    // 0 and is not listed. Position 0 is index 1, and position -1, no choice, becomes index 0.
    EXPECT_EQ(w->LangManager()->CurrentIndex(), 1);
    // Globals keep the choice twice: Language2 has the numeric identifier and Language the shown
    // name.
    EXPECT_EQ(w->Globals().Language2, 1031);
    EXPECT_EQ(w->Globals().Language, "Deutsch");
    // No entry: the built-in language.
    w->LanguageList()->setCurrentIndex(-1);
    w->cbLanguageChange();
    EXPECT_EQ(w->LangManager()->CurrentIndex(), 0);
    EXPECT_EQ(w->Action("acUndo")->text(), "&Undo");
}

// Applying a language sets captions and combo items anew, which would wipe out texts and choices
// made at run time. The test sets such values first, changes the language three times and expects
// them to come through.
TEST_F(Languages, ChangeKeepsRunTimeLabelsAndChoices)
{
    auto w = Create();
    auto* size = w->findChild<QLabel*>("edDefaultPageWidth");
    auto* width = w->findChild<QLabel*>("sbuswidth1");
    auto* maker = w->findChild<QLabel*>("svendor");
    auto* layoutMaker = w->findChild<QLabel*>("smanuf1");
    auto* resample = w->findChild<QComboBox*>("cbbResampleMethod");
    auto* intent = w->findChild<QComboBox*>("sintentnew");
    ASSERT_TRUE(size && width && maker && layoutMaker && resample && intent);
    // Only smanuf1 gets the name; svendor is left alone. That svendor shows the same name after
    // the change proves that the change handler copies it across.
    layoutMaker->setText("Avery");
    size->setText("94mm x 54mm");
    width->setText("94 mm");
    resample->setCurrentIndex(3);
    intent->setCurrentIndex(2);
    Choose(*w, "Polski");
    EXPECT_EQ(w->Globals().Language2, 1045);
    EXPECT_EQ(w->Action("acUndo")->text(), "&Cofnij");
    EXPECT_EQ(w->findChild<QLabel*>("sLabel18")->text(), "Język:");
    EXPECT_EQ(size->text(), "94mm x 54mm");
    EXPECT_EQ(width->text(), "94 mm");
    EXPECT_EQ(layoutMaker->text(), "Avery");
    EXPECT_EQ(maker->text(), "Avery");
    EXPECT_EQ(resample->currentIndex(), 3);
    // Index and item text are checked together: the items were replaced by translated ones, and
    // the choice was still put back to the same position.
    EXPECT_EQ(resample->itemText(3), "Bardzo wysoka (wolno)");
    EXPECT_EQ(intent->currentIndex(), 2);
    // Translated constants reach the whole program.
    EXPECT_EQ(LangConst("save"), "Wizytówka została zmieniona. Zapisać zmiany?");
    // Message boxes number their languages on their own. Identifier 1045 has to become row 9, the
    // row whose Yes and No are "Tak" and "Nie"; without this step the boxes would stay in another
    // language.
    EXPECT_EQ(MessageLanguage(), 9);
    // The contact grid's column is titled with the translated company label, and the labels
    // are the names an import and an export use.
    const auto gridTitle = [&] {
        // Reads the title from the model at each call, so the same lambda serves after every
        // language change.
        const QHeaderView* header = w->ContactPanel()->Grid()->horizontalHeader();
        return header->model()->headerData(0, Qt::Horizontal).toString();
    };
    EXPECT_EQ(gridTitle(), "Firma");
    EXPECT_EQ(w->ContactPanel()->DisplayLabels().value(2), "Ulica");
    // Every label of the contact panel shows its whole text, and the two e-mail labels
    // differ.
    const auto labelsFit = [&] {
        // Sets a fixed panel width before measuring, so the result does not depend on the size the
        // window happened to get. An assertion that fails inside ends only this lambda, and the
        // test goes on.
        w->ContactPanel()->resize(1270, w->ContactPanel()->height());
        for (const TContactField& f : ContactFields()) {
            const QLabel* l = w->ContactPanel()->DataLabel(f.EditName);
            ASSERT_NE(l, nullptr);
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()))
                << l->text().toStdString();
            EXPECT_LE(l->geometry().right(),
                      w->ContactPanel()->DataEdit(f.EditName)->geometry().left())
                << l->text().toStdString();
        }
        EXPECT_NE(w->ContactPanel()->DataLabel("sDBEdit10")->text(),
                  w->ContactPanel()->DataLabel("sDBEdit11")->text());
        // The grid's title fits its column, bold as it shows while a row is current.
        const QHeaderView* header = w->ContactPanel()->Grid()->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        // Bold text is wider than normal text, so a column that fits only the normal title would
        // cut it off once a row is current.
        EXPECT_GT(header->sectionSize(0), QFontMetrics(bold).horizontalAdvance(gridTitle()));
    };
    labelsFit();
    EXPECT_EQ(ContactExportSheet(w->DataModule()->datadane1, {}, w->ContactPanel()->DisplayLabels())
                  .Header.value(0),
              "Firma");
    Choose(*w, "Deutsch");
    EXPECT_EQ(gridTitle(), "Firma");
    // "Firma" is the same word in Polish and German, so the title cannot show whether the language
    // has changed. The street label can.
    EXPECT_EQ(w->ContactPanel()->DisplayLabels().value(2), "Straße");
    labelsFit();
    EXPECT_EQ(w->Action("acUndo")->text(), "&Rückgängig");
    EXPECT_EQ(size->text(), "94mm x 54mm");
    // Copied captions follow the translated ones.
    EXPECT_EQ(w->PrintPreviewButton()->text(), w->Action("acprintpreview1")->text());
    EXPECT_EQ(w->findChild<QAction*>("MenuImage")->text(), "Bild hinzufügen");
    // Going back to English proves that each change starts from the keys in the file and does not
    // translate an already translated text.
    Choose(*w, "English");
    EXPECT_EQ(gridTitle(), "Company");
    labelsFit();
}

// Dialogs made when they open take the chosen language as they are shown.
TEST_F(Languages, DialogsOpenedLaterAreShownTranslated)
{
    auto w = Create();
    Choose(*w, "Polski");
    // The dialog needs some picture to be built from, and its content does not matter here. It is
    // declared before the dialog and so outlives it.
    TBitmap32 picture(8, 8);
    TColorAdjustDlg adjust(picture, QString());
    TRDworkshop1 retouch;
    TGradBuilder builder;
    adjust.show();
    retouch.show();
    builder.show();
    EXPECT_EQ(adjust.windowTitle(), "Korekta kolorów");
    EXPECT_EQ(adjust.findChild<QCheckBox*>("chkGammaRed")->text(), "Czerwony");
    EXPECT_EQ(retouch.windowTitle(), "Usuwanie czerwonych oczu");
    EXPECT_EQ(builder.windowTitle(), "Kreator gradientu");
    // The builder is hidden while the language changes and shown again after it. This checks that
    // the language is applied at every showing and not only at the first.
    builder.hide();
    Choose(*w, "Deutsch");
    builder.show();
    EXPECT_EQ(builder.windowTitle(), "Verlaufseditor");
    EXPECT_EQ(adjust.windowTitle(), "Farbkorrektur"); // open forms follow at once
}

TEST_F(Languages, TheColourDialogSpeaksEveryShippedLanguage)
{
    auto w = Create();
    struct Case
    {
        const char* Language;
        const char* Title;
        const char* Pick;
        const char* Cancel;
        const char* Help;
    } const cases[] = {
        {"Polski", "Kolor", "Pobierz kolor", "Anuluj", "Pomoc"},
        {"Deutsch", "Farbe", "Farbe aufnehmen", "Abbrechen", "Hilfe"},
        {"English", "Color", "Pick a color", "Cancel", "Help"},
    };
    // The form is built anew for each language because a colour button does the same. Only the
    // path of creating, preparing and showing has to bring in the texts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Language);
        Choose(*w, QString::fromLatin1(c.Language));
        // As the colour buttons open it: a new form, made ready by the component, shown.
        TsColorDialogEx dialog;
        TsColorDialogFormEx form(&dialog);
        dialog.Prepare(form);
        form.show();
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.Title));
        EXPECT_EQ(form.sSpeedButton1->text(), QString::fromUtf8(c.Pick));
        EXPECT_EQ(form.sBitBtn2->text(), QString::fromUtf8(c.Cancel));
        EXPECT_EQ(form.sBitBtn5->text(), QString::fromUtf8(c.Help));
        // The eyedropper's tool tip says why the screen cannot be read, in no file.
        EXPECT_EQ(form.sSpeedButton1->toolTip(), ScreenPickSupport().Reason);
        form.hide();
    }
}

TEST_F(Languages, ImageDialogPaneFollowsTheLanguage)
{
    auto w = Create();
    Choose(*w, "Deutsch");
    TImageDialogRequest request;
    TImageFileDialog dialog(request, w.get());
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.chkPreview->text(), "Vorschau");
    EXPECT_EQ(dialog.btnPreview->toolTip(), "Vorschau");
    EXPECT_EQ(dialog.btnPlay->toolTip(), "Animieren");
    EXPECT_EQ(dialog.cbZoom->itemText(0), "Einpassen");
    // Only the first zoom entry is a word. The percentages have to come through the translation
    // unchanged.
    EXPECT_EQ(dialog.cbZoom->itemText(1), "25%");
    EXPECT_EQ(dialog.btnAdvanced->text(), "Erweitert...");
    dialog.hide();
}

TEST_F(Languages, TheImageExportTakesItsTextsFromTheOtherFormsInEveryLanguage)
{
    auto w = Create();
    TExportImage form;
    // Registers this form under its object name, so that the export action uses it and the test
    // can read its labels while it is open.
    w->SetForm(form.objectName(), &form);
    struct Case
    {
        const char* language;
        const char* cutmarks; // the print preview's cut-mark check box
        const char* close;    // the print preview's "Close"
        const char* side;     // the dialog's own label (the main window has none of it)
    };
    const Case cases[] = {{"Polski", "Rysuj znaczniki cięcia", "Zamknij", "Wybierz stronę :"},
                          {"Deutsch", "Schnittmarken zeichnen", "Schließen", "Seite wählen :"},
                          {"English", "Draw cut-marks", "Close", "Select side :"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Choose(*w, c.language);
        QString cutmarks, close, save, caption, side;
        // Queued before the action is triggered, because trigger() returns only after the form has
        // been closed. The lambda runs in between, copies the texts and closes the form; the
        // copies are then compared outside.
        QTimer::singleShot(0, &form, [&] {
            cutmarks = form.cutmarks->text();
            close = form.sBitBtn1->text();
            save = form.saveimage1->text();
            caption = form.windowTitle();
            side = form.sLabel2->text();
            form.close();
        });
        w->Action("N300DPI")->trigger();
        EXPECT_EQ(cutmarks, QString::fromUtf8(c.cutmarks));
        EXPECT_EQ(close, QString::fromUtf8(c.close));
        // Menu captions mark their shortcut letter with "&", which a plain button caption must not
        // show, so the mark is removed before comparing.
        EXPECT_EQ(save, w->Action("acFileSave")->text().remove(u'&'));
        EXPECT_EQ(caption, w->Action("acPageExportAsImage")->text().remove(u'&'));
        EXPECT_EQ(side, QString::fromUtf8(c.side));
    }
    // The form is declared after the window and so is destroyed before it. Without this line the
    // window would keep a pointer to a form that no longer exists.
    w->SetForm(form.objectName(), nullptr);
}

// Polish hides the help entry. A file with its own plain caption, like the Romanian one, shows
// that caption without the "&", and the German and English files show theirs with the language of
// the help added. A null caption in the table means that the text of a hidden entry is not
// checked.
TEST_F(Languages, HelpEntryRule)
{
    auto w = Create();
    QAction* help = w->Action("acHelpContents");
    const struct
    {
        const char* Language;
        bool Visible;
        const char* Caption;
    } cases[] = {{"Polski", false, nullptr},
                 {"Română", true, "Ajutor"},
                 {"Deutsch", true, "Hilfe (englisch)"},
                 {"English", true, "Help (english)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        Choose(*w, QString::fromUtf8(c.Language));
        EXPECT_EQ(help->isVisible(), c.Visible);
        if (c.Caption) {
            EXPECT_EQ(help->text(), QString::fromUtf8(c.Caption));
        }
    }
}

TEST_F(Languages, PageTabsRebuiltForTwoAndThreePages)
{
    auto w = Create();
    Choose(*w, "Polski");
    EXPECT_EQ(Tabs(*w), QStringList({"Przód", "Tył"}));
    // The page count is changed before the language so that the rebuild has to handle three pages.
    // The third tab takes the caption of the front again, since there are captions for two sides
    // only.
    w->Document()->SetPageCount(3);
    Choose(*w, "Deutsch");
    EXPECT_EQ(Tabs(*w), QStringList({"Vorderseite", "Rückseite", "Vorderseite"}));
}

TEST_F(Languages, SkinChangeAndTrackBars)
{
    auto w = Create();
    TSkinManager* skin = w->SkinManager();
    QComboBox* list = w->SkinList();
    EXPECT_EQ(list->count(), 5);
    // At start the first skin, saturation -30 and the stored hue.
    EXPECT_EQ(skin->Saturation(), -30);
    EXPECT_EQ(w->SaturationBar()->value(), -30);
    // The bars act through their own change signal, so setValue alone is enough. The skin list
    // needs its handler called, as seen below.
    w->SaturationBar()->setValue(40);
    EXPECT_EQ(skin->Saturation(), 40);
    w->HueBar()->setValue(200);
    EXPECT_EQ(skin->HueOffset(), 200);
    list->setCurrentIndex(list->findText("Office 2007"));
    w->swglChange();
    EXPECT_EQ(skin->SkinName(), "Office 2007");
    EXPECT_EQ(w->Globals().Themes, "Office 2007");
    EXPECT_EQ(skin->Saturation(), -120);
    // Choosing "Office 2007" sets the skin's saturation to -120 but does not move the bar, which
    // stays at 40. From here on the bar and the skin disagree until the bar is moved again.
    EXPECT_EQ(w->SaturationBar()->value(), 40);
    EXPECT_EQ(w->SkinBackColor(), skin->BackgroundColor());
    list->setCurrentIndex(list->findText("Fusion Dark"));
    w->swglChange();
    EXPECT_EQ(skin->Saturation(), -120); // only "Office 2007" sets it
    // Saving writes the skin's values.
    w->SaveOptions();
    // The second window starts while the first still exists, and it gets its values from the
    // options saved in the shared folder. Skin name and hue must both come back, in the globals as
    // well as in the skin manager.
    auto again = Create();
    EXPECT_EQ(again->Globals().Themes, "Fusion Dark");
    EXPECT_EQ(again->Globals().HUE, 200);
    EXPECT_EQ(again->SkinManager()->SkinName(), "Fusion Dark");
    EXPECT_EQ(again->SkinManager()->HueOffset(), 200);
    EXPECT_EQ(again->SkinList()->currentText(), "Fusion Dark");
}

TEST_F(Languages, EffectInlaysTakeTheSkinsBackgroundFromTheWindow)
{
    auto w = Create();
    TdtpDocument* doc = w->Document();
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(10, 10, 30, 20);
    // The plain pointer is taken before the shape is moved into the document, which owns it from
    // then on. After the move r is empty.
    TdtpShape* shape = r.get();
    doc->ShapeAdd(std::move(r));
    for (const char* skin : {"Sand", "Fusion Dark", "Office 2007"}) {
        SCOPED_TRACE(skin);
        w->SkinList()->setCurrentIndex(w->SkinList()->findText(skin));
        w->swglChange();
        // Selecting the shape again after each skin change and calling UpdateEditFrame makes the
        // window bring up the effect editor under the new skin, so its inlay has to pick up the
        // new colour.
        doc->ClearSelection();
        shape->SetSelected(true);
        doc->SetFocusedShape(shape);
        w->UpdateEditFrame();
        auto* editor = dynamic_cast<TfrEffect*>(w->EffectFrameHost()->Frame());
        ASSERT_NE(editor, nullptr);
        TfrInlay* inlay = editor->InlayFrame();
        ASSERT_NE(inlay, nullptr);
        // Without autoFillBackground the palette's window colour would be set but not painted by
        // the widget itself, so both are checked.
        EXPECT_TRUE(inlay->autoFillBackground());
        EXPECT_EQ(inlay->palette().color(QPalette::Window), w->SkinBackColor());
    }
    // Clears the change mark so that the window is destroyed with a document that counts as
    // unmodified.
    doc->SetModified(false);
}

// The inner block destroys the first window before the second is made, so only the saved options
// can carry the language over. Hiding the help entry is checked again because the rule must also
// hold for a language applied at start.
TEST_F(Languages, StoredLanguageComesBack)
{
    {
        auto w = Create();
        Choose(*w, "Polski");
        w->SaveOptions();
    }
    auto w = Create();
    EXPECT_EQ(w->LangManager()->CurrentLanguageId(), 1045);
    EXPECT_EQ(w->LanguageList()->currentText(), "Polski");
    EXPECT_FALSE(w->Action("acHelpContents")->isVisible());
    EXPECT_EQ(w->Action("acUndo")->text(), "&Cofnij");
}

// The start dialog has choosers of its own, but a choice made there must go through the window's
// lists. So each check looks at both sides: the window's list and manager, and the dialog's own
// labels.
TEST_F(Languages, StartDialogChoosersGoThroughTheWindow)
{
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    auto* welcome = dynamic_cast<Twelcome*>(w->Form("welcome"));
    ASSERT_NE(welcome, nullptr);
    welcome->show();
    ASSERT_NE(welcome->cbLanguage, nullptr);
    ASSERT_NE(welcome->swgl, nullptr);
    EXPECT_EQ(welcome->cbLanguage->count(), w->LanguageList()->count());
    EXPECT_EQ(welcome->swgl->count(), w->SkinList()->count());
    EXPECT_EQ(welcome->cbLanguage->currentText(), w->LanguageList()->currentText());
    EXPECT_EQ(welcome->sLabel18->text(), "Language:");
    welcome->cbLanguage->setCurrentIndex(welcome->cbLanguage->findText("Polski"));
    welcome->cbLanguageChange();
    EXPECT_EQ(w->LanguageList()->currentText(), "Polski");
    EXPECT_EQ(w->LangManager()->CurrentLanguageId(), 1045);
    // The dialog speaks the new language at once.
    EXPECT_EQ(welcome->sLabel18->text(), "Język:");
    EXPECT_EQ(welcome->sBitBtn3->text(), "Powrót do edytora");
    welcome->swgl->setCurrentIndex(welcome->swgl->findText("Office 2007"));
    welcome->swglChange();
    EXPECT_EQ(w->SkinList()->currentText(), "Office 2007");
    EXPECT_EQ(w->SkinManager()->Saturation(), -120);
    welcome->close();
    // However the start dialog was shown, the main window must accept input once it is closed.
    EXPECT_TRUE(w->isEnabled());
}

// ---- splash and About box ---------------------------------------------------------------------

TEST(Splash, ClosesAfterTwentyFiveTicksAndAHundredMilliseconds)
{
    Tspls form;
    std::vector<int> waits;
    std::function<void()> pending;
    // Replaces the delayed call: the wait is noted and the action kept instead of run, so the test
    // decides when the time is over.
    form.Schedule = [&](int32_t Ms, std::function<void()> Then) {
        waits.push_back(Ms);
        pending = std::move(Then);
    };
    form.Prepare(SplashHeight);
    form.show();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 50);
    EXPECT_TRUE(form.pgb1->isVisible());
    // Ticks are made by calling the handler. No events are processed meanwhile, so the real 50 ms
    // timer cannot add a tick of its own. Each tick adds 4 percent: 24 give 96, and the 25th gives
    // 100.
    for (int i = 0; i < 24; ++i)
        form.Timer1Timer();
    EXPECT_EQ(form.pgb1->value(), 96);
    EXPECT_TRUE(waits.empty());
    form.Timer1Timer();
    EXPECT_EQ(form.pgb1->value(), 100);
    EXPECT_FALSE(form.Timer1->isActive());
    ASSERT_EQ(waits, std::vector<int>({100}));
    EXPECT_TRUE(form.isVisible()); // the event loop goes on during the wait
    form.Timer1Timer();            // a late tick changes nothing
    EXPECT_EQ(waits.size(), 1u);
    // Runs the kept action as if the 100 ms had passed. Only now may the form close, with Accepted
    // as its result.
    pending();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(Splash, RealTimersCloseTheSplashButNeverTheAboutBox)
{
    Tspls splash, about;
    // The same form serves as splash and as About box, and the height passed to Prepare decides
    // which. Only the splash starts the timer and shows the progress bar.
    splash.Prepare(SplashHeight);
    about.Prepare(AboutHeight);
    splash.show();
    about.show();
    QElapsedTimer t;
    t.start();
    // Processing events lets the real timers fire. The limit of 5 seconds keeps a splash that does
    // not close from hanging the test.
    while (splash.isVisible() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(splash.isVisible());
    // 25 ticks of 50 ms take 1250 ms, and the final wait of 100 ms comes on top. Leaving that wait
    // out of the bound gives room for timers that fire a little early and for the clock being
    // started after the form is shown.
    EXPECT_GE(t.elapsed(), 1250);
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(about.Timer1->isActive());
    EXPECT_FALSE(about.pgb1->isVisible());
    EXPECT_EQ(about.Image1->height(), 115);
    EXPECT_EQ(about.height(), AboutHeight);
    about.sBitBtn1->click();
    EXPECT_FALSE(about.isVisible());
}

TEST(Splash, AboutBoxLinksAndTranslatorCredit)
{
    // Stands in for the language file and returns an empty text for names it does not know. The
    // source is shared by the whole program, so the previous one is kept and put back further
    // down.
    const TLangConstantSource previous = SetLangConstantSource([](const QString& n) -> QString {
        if (n == "template") return "https://example.org/templates";
        if (n == "update") return "file:///etc/passwd";
        if (n == "official") return "Strona";
        return {};
    });
    TsplsTexts texts;
    texts.TemplatesCaption = "Szablony";
    Tspls about(texts);
    QStringList opened;
    // Records each address that a label asks to open. An https address is then replaced by an
    // empty one, so the test does not start a browser; others are passed on as they are.
    about.OpenLink = [&](const QString& a) {
        opened << a;
        return TfrmMain::OpenWebPage(a.startsWith("https") ? QString() : a);
    };
    about.Prepare(AboutHeight);
    about.show();
    EXPECT_EQ(about.sWebLabel1->text(), "https://example.org/templates");
    EXPECT_EQ(about.sLabel6->text(), "Szablony");
    EXPECT_EQ(about.sLabel1->text(), "Strona");
    // English texts: no translator line.
    EXPECT_FALSE(about.stranslated1->isVisible());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // A release of the left button is enough to activate a label. The event lives on the stack and
    // can be sent twice, as sendEvent does not take ownership of it.
    QCoreApplication::sendEvent(about.sWebLabel1, &release);
    QCoreApplication::sendEvent(about.sWebLabel2, &release);
    EXPECT_EQ(opened, QStringList({"https://example.org/templates", "file:///etc/passwd"}));
    // Only web pages open.
    EXPECT_FALSE(TfrmMain::OpenWebPage("file:///etc/passwd"));
    // The rule goes by the kind of address: script and mail addresses are refused just as local
    // files are.
    EXPECT_FALSE(TfrmMain::OpenWebPage("javascript:alert(1)"));
    EXPECT_FALSE(TfrmMain::OpenWebPage("mailto:a@b.c"));
    SetLangConstantSource(previous);
    // A language file that names a translator shows the line.
    TLangManager lang;
    lang.ScanFolder(SourceContent + "/lang");
    lang.SetCurrentLanguageId(1045);
    Tspls polish;
    polish.Prepare(AboutHeight);
    polish.show();
    EXPECT_TRUE(polish.stranslated1->isVisible());
    // The label must hold more than its built-in words, so a line shown without a translator's
    // name would fail.
    EXPECT_NE(polish.stranslated1->text(), "Translated by:");
}

// The left panel's tabs (settings, shape, effects, layers) show their whole captions in every
// shipped language, in a short window (the wider panel) and in a tall one (the narrower panel),
// also after the language changes while the window is shown.
TEST_F(Languages, TheLeftPanelTabsAreWholeInEveryLanguageAndWindowHeight)
{
    auto w = Create();
    w->show();
    QCoreApplication::processEvents();
    QTabWidget* tabs = w->EditTabs();
    ASSERT_NE(tabs, nullptr);
    for (const int height : {680, 1000}) {
        w->resize(1200, height);
        QCoreApplication::processEvents();
        // English comes twice so that the panel is also checked on the way back from longer
        // captions, and the whole round is done for both window heights.
        for (const char* language : {"English", "Polski", "Deutsch", "English"}) {
            Choose(*w, language);
            QCoreApplication::processEvents();
            const QTabBar* bar = tabs->tabBar();
            // The right edge of the last tab, one past its last pixel. If it goes beyond the bar's
            // width, some tabs are cut off or have to be scrolled to.
            int right = 0;
            for (int i = 0; i < bar->count(); ++i)
                right = std::max(right, bar->tabRect(i).right() + 1);
            const QString where = QStringLiteral("%1, window %2 high").arg(language).arg(height);
            EXPECT_LE(right, bar->width()) << where.toStdString();
            EXPECT_LE(bar->width(), tabs->width()) << where.toStdString();
            for (int i = 0; i < bar->count(); ++i)
                EXPECT_LT(bar->fontMetrics().horizontalAdvance(bar->tabText(i).remove(u'&')),
                          bar->tabRect(i).width())
                    << where.toStdString() << " tab " << i;
            // The panel keeps its design width where the captions allow it.
            EXPECT_GE(w->EditTabs()->parentWidget()->width(), height <= 700 ? 295 : 275);
        }
    }
}
