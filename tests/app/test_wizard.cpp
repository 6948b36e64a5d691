// The card wizard: the step controller's table (steps, vetoes, the buttons on each page), the
// size text and the name of a format a card does not name, copying the wizard's texts and font
// onto the main card by class and name when the outline shapes are not last, and a whole run on
// the real main window: the template from the gallery, the format, the bound fields' edits,
// typing, the font, and Finish opening the card as a new one with the typed texts.
#include "FormsTestSupport.h"

#include "app/HistoryFiles.h"
#include "app/contacts/ContactPanel.h"
#include "app/ProgramEntry.h"
#include "app/forms/Creator.h"
#include "app/frmMain.h"
#include "output/ExportCMYK.h"
#include "support/IccTestProfiles.h"

#include "engine/effects/dtpCMYKEffect.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace plakora;
using namespace plakora::formstest;

namespace {

TdtpPolygonText* AddText(TdtpDocument& Doc, const QString& Name, const QString& Text, bool Bound)
{
    auto t = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* p = t.get();
    Doc.ShapeAdd(std::move(t));
    p->SetFontName("Tahoma");
    p->SetText(Text);
    p->SetDocLeft(10);
    p->SetDocTop(10);
    p->SetName(Name);
    p->SetTag(Bound ? 1 : 0);
    return p;
}

void AddOutline(TdtpDocument& Doc, const QString& Name)
{
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(0, 0, 90, 50);
    r->SetName(Name);
    r->SetAllowSelect(false);
    Doc.ShapeAdd(std::move(r));
}

TdtpShape* Named(const TdtpPage& Page, const QString& Name)
{
    for (const auto& s : Page.ShapeList())
        if (s->Name() == Name) return s.get();
    return nullptr;
}

QString TextOf(const TdtpPage& Page, const QString& Name)
{
    const auto* t = dynamic_cast<const TdtpTextBaseShape*>(Named(Page, Name));
    return t ? t->Text() : QStringLiteral("<none>");
}

QString FontOf(const TdtpPage& Page, const QString& Name)
{
    const auto* t = dynamic_cast<const TdtpTextBaseShape*>(Named(Page, Name));
    return t ? t->FontName() : QStringLiteral("<none>");
}

using Wizard = TFormsFixture;

} // namespace

TEST(WizardSteps, TheControllerTable)
{
    QTabWidget pages;
    for (int i = 0; i < 4; ++i)
        pages.addTab(new QWidget, QString::number(i));
    QPushButton prior("sBitBtn1"), next("sBitBtn2"), finish("sBitBtn8");
    prior.setObjectName("sBitBtn1");
    next.setObjectName("sBitBtn2");
    finish.setObjectName("sBitBtn8");
    TWizard w;
    bool veto = false;
    QList<int> after;
    int finished = 0;
    w.BeforeNext = [&](int32_t, bool& CanJump) { CanJump = !veto; };
    w.AfterNext = [&](int32_t Page) { after << Page; };
    w.AfterPrior = [&](int32_t Page) { after << -Page; };
    w.OnFinishClick = [&] { ++finished; };
    w.SetPrior(&prior);
    w.SetNext(&next);
    w.SetFinish(&finish);
    w.SetFirstIndex(0);
    w.SetLastIndex(3);
    w.SetPageCtrl(&pages);
    EXPECT_FALSE(pages.tabBar()->isVisibleTo(&pages));
    EXPECT_EQ(w.CurrIndex(), 0);
    EXPECT_FALSE(prior.isEnabled());
    EXPECT_FALSE(finish.isEnabled());
    EXPECT_TRUE(next.isDefault());

    struct Step
    {
        const char* Action; // "next", "prior", "veto" (a vetoed next)
        int32_t Page;
        bool Prior, Next, Finish;
    };
    const Step steps[] = {
        {"next", 1, true, true, false},   {"next", 2, true, true, false},
        {"next", 3, true, false, true},   {"next", 3, true, false, true},
        {"prior", 2, true, true, false},  {"veto", 2, true, true, false},
        {"prior", 1, true, true, false},  {"prior", 0, false, true, false},
        {"prior", 0, false, true, false}, {"next", 1, true, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.Action << " to " << s.Page);
        veto = QByteArray(s.Action) == "veto";
        if (QByteArray(s.Action) == "prior")
            prior.isEnabled() ? prior.click() : w.PriorStep();
        else
            next.isEnabled() ? next.click() : w.NextStep();
        EXPECT_EQ(w.CurrIndex(), s.Page);
        EXPECT_EQ(pages.currentIndex(), s.Page);
        EXPECT_EQ(prior.isEnabled(), s.Prior);
        EXPECT_EQ(next.isEnabled(), s.Next);
        EXPECT_EQ(finish.isEnabled(), s.Finish);
    }
    EXPECT_EQ(after, (QList<int>{1, 2, 3, -2, -1, 0, 1}));
    EXPECT_EQ(finished, 0);
    next.click();
    next.click();
    finish.click();
    EXPECT_EQ(finished, 1);

    // The last page of the control when LastIndex is -1; the tabs for the designer; glyphs
    // and captions for buttons captioned with their names.
    TWizard open;
    open.SetLastIndex(-1);
    open.SetFirstIndex(1);
    open.SetPageCtrl(&pages);
    EXPECT_EQ(open.CurrIndex(), 1);
    open.PriorStep();
    EXPECT_EQ(open.CurrIndex(), 1);
    for (int i = 0; i < 5; ++i)
        open.NextStep();
    EXPECT_EQ(open.CurrIndex(), 3);
    open.SetDesigner(true);
    EXPECT_TRUE(pages.tabBar()->isVisibleTo(&pages));
    open.SetDesigner(false);
    EXPECT_EQ(pages.currentIndex(), 1);
    QPushButton named("sNext");
    named.setObjectName("sNext");
    open.SetDefImages(true);
    open.SetNext(&named);
    EXPECT_EQ(named.text(), "Next");
    EXPECT_FALSE(named.icon().isNull());
    open.SetDefImages(false);
    EXPECT_TRUE(named.icon().isNull());
}

TEST(WizardRules, SizeTextsAndNamesOfFormats)
{
    struct Case
    {
        double W, H;
        const char* Units;
        const char* Vendor;
        const char* Text;
    };
    const Case cases[] = {
        {90, 50, "mm", "Standard", "90mm x 50mm"},
        {85.725, 55.004, "mm", "Avery", "85.72mm x 55mm  ( A4 )"},
        {88.9, 50.8, "in", "Avery", "3.5\" x 2\"  ( A4 )"},
        {89, 51, "in", "Standard", "3.504\" x 2.008\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WizardSizeText(c.W, c.H, c.Units, c.Vendor, "A4"), c.Text) << c.Text;
    EXPECT_EQ(StandardFormatName(90, 50, 2), "Standard 90x50");
    // Every "." is written as ",", as the main window names such a format.
    EXPECT_EQ(StandardFormatName(90.5f, 50.8f, 2), "Standard 90,5x50,8");
    EXPECT_EQ(StandardFormatName(90.456f, 50, 1), "Standard 90,5x50");
}

TEST_F(Wizard, FinishCopiesByClassAndNameWhenTheOutlinesAreNotLast)
{
    TdtpDocument main, wizard;
    for (TdtpDocument* d : {&main, &wizard}) {
        d->DisableUndo();
        d->SetPageCount(1);
        d->SetCurrentPageIndex(0);
    }
    // The main card as loaded: the outlines among the other shapes.
    AddOutline(main, "obwd");
    AddText(main, "sDBEdit6", "Name", true);
    AddText(main, "", "Slogan", false);
    AddOutline(main, "obwdnow");
    AddText(main, "", "Second", false);
    AddText(main, "sDBEdit10", "mail", true);
    // The wizard's copy: outlines gone, texts typed, another font.
    AddText(wizard, "sDBEdit6", "Ewa Nowak", true)->SetFontName("Times New Roman");
    AddText(wizard, "", "Slogan", false)->SetFontName("Times New Roman");
    AddText(wizard, "", "Second", false)->SetFontName("Courier New");
    AddText(wizard, "sDBEdit10", "ewa@example.org", true)->SetFontName("Times New Roman");
    const auto pairs = MatchCardShapes(*wizard.CurrentPage(), *main.CurrentPage());
    EXPECT_EQ(pairs.size(), 4u);
    CopyWizardTexts(*wizard.CurrentPage(), *main.CurrentPage());
    const TdtpPage& page = *main.CurrentPage();
    EXPECT_EQ(TextOf(page, "sDBEdit6"), "Ewa Nowak");
    EXPECT_EQ(TextOf(page, "sDBEdit10"), "ewa@example.org");
    EXPECT_EQ(FontOf(page, "sDBEdit6"), "Times New Roman");
    // Unbound texts keep theirs and take the font of their own partner.
    const auto* slogan = dynamic_cast<TdtpPolygonText*>(page.ShapeList()[2].get());
    const auto* second = dynamic_cast<TdtpPolygonText*>(page.ShapeList()[4].get());
    ASSERT_TRUE(slogan && second);
    EXPECT_EQ(slogan->Text(), "Slogan");
    EXPECT_EQ(slogan->FontName(), "Times New Roman");
    EXPECT_EQ(second->Text(), "Second");
    EXPECT_EQ(second->FontName(), "Courier New");
}

TEST_F(Wizard, ARunFromTheTemplateToTheCardInTheMainWindow)
{
    const QString path = folders.TemplatesDir + "Cards/Mine.pkd";
    WriteCard(
        path, 90, 50, 0xFFFFFF,
        [](TdtpDocument& D) {
            // The background is a picture here, and the outlines lie among the texts.
            const TdtpUndoOff off(&D);
            auto bg = std::make_unique<TdtpBitmapShape>();
            bg->SetDocBounds(0, 0, 80, 40);
            bg->Image()->LoadFromBytes(Picture(30, 20, 0xFF2080C0), ".jpg", 90, 50, 150);
            bg->SetName("tlo");
            bg->SetAllowMove(false);
            D.ShapeDelete(0);
            D.ShapeInsert(0, std::move(bg));
            AddOutline(D, "obwd");
            AddText(D, "sDBEdit6", "Name", true);
            AddText(D, "", "Slogan", false);
            AddOutline(D, "obwdnow");
            AddText(D, "sDBEdit10", "mail", true);
            auto plain = std::make_unique<TdtpTextShape>();
            plain->SetText("Position");
            plain->SetName("sDBEdit7");
            plain->SetTag(1);
            D.ShapeAdd(std::move(plain));
            // A shape proofed when the card was saved, with proofing off.
            auto proofed = std::make_unique<TdtpRectangleShape>();
            proofed->SetDocBounds(60, 30, 10, 10);
            proofed->SetName("proofed");
            proofed->EffectAddClass(TdtpCMYKEffect::StaticClass(), false);
            D.ShapeAdd(std::move(proofed));
        },
        QString());
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    auto* creator = dynamic_cast<Tcreator*>(w->Form("creator"));
    ASSERT_NE(creator, nullptr);
    // The main window proofs: the card in the wizard is shown proofed the same way.
    ASSERT_TRUE(w->CmykTabVisible());
    ASSERT_TRUE(TExportCMYK::SelectFile(*w->RgbProfileList(), test::TestRgbProfile()));
    ASSERT_TRUE(TExportCMYK::SelectFile(*w->CmykProfileList(), test::TestCmykProfile()));
    w->ProofingBox()->setChecked(true);
    creator->show();
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(creator->Wizard1()->CurrIndex(), 0);
    EXPECT_EQ(creator->lblCaption->text(), "Step 1 of 4  ");

    // No template yet: Next is refused with a word.
    creator->sBitBtn2->click();
    EXPECT_EQ(creator->Wizard1()->CurrIndex(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].DlgType, mtInformation);

    // The template from the gallery: loaded, and the wizard goes on by itself.
    onGallery = [](TForm11& G) {
        for (int32_t i = 0; i < G.Tiles->TileCount(); ++i)
            if (G.Tiles->Entry(i).Caption == "Mine") G.clicker(i);
    };
    creator->sBitBtn4->click();
    EXPECT_EQ(galleryModes, QStringList{"creator"});
    ASSERT_EQ(creator->DocumentPath(), path);
    EXPECT_EQ(creator->Wizard1()->CurrIndex(), 1);
    EXPECT_EQ(creator->svendor->text(), "Standard");
    EXPECT_EQ(creator->spaper->text(), "Standard 90x50");
    EXPECT_EQ(creator->edDefaultPageWidth->text(), "90mm x 50mm");
    const TdtpPage& card = *creator->Document()->CurrentPage();
    EXPECT_EQ(Named(card, "obwd"), nullptr);
    EXPECT_EQ(Named(card, "obwdnow"), nullptr);
    // A picture background overhangs the card by 0.2 mm.
    const TdtpShape* tlo = Named(card, "tlo");
    ASSERT_NE(tlo, nullptr);
    EXPECT_FLOAT_EQ(tlo->DocWidth(), 90.2f);
    EXPECT_FLOAT_EQ(tlo->DocHeight(), 50.2f);
    EXPECT_TRUE(creator->dtpDocument1->isVisible());
    // The card beside the format list.
    EXPECT_EQ(creator->dtpDocument1->geometry(), QRect(191, 70, 371, 203));
    const auto* proofed = dynamic_cast<TdtpEffectShape*>(Named(card, "proofed"));
    ASSERT_NE(proofed, nullptr);
    const auto* proof = dynamic_cast<TdtpCMYKEffect*>(proofed->Effects(0));
    ASSERT_NE(proof, nullptr);
    EXPECT_TRUE(proof->Enabled());
    EXPECT_EQ(proof->srcprofile(), test::TestRgbProfile());
    EXPECT_EQ(proof->destprofile(), test::TestCmykProfile());

    // Step 3: the edits of the bound fields only, filled from the card; typing changes it.
    creator->sBitBtn2->click();
    EXPECT_EQ(creator->Wizard1()->CurrIndex(), 2);
    for (int32_t n = 1; n <= 14; ++n)
        EXPECT_EQ(creator->Edit(n)->isVisibleTo(creator), n == 6 || n == 7 || n == 10) << n;
    EXPECT_TRUE(creator->Label(6)->isVisibleTo(creator));
    EXPECT_EQ(creator->dtpDocument1->geometry(), QRect(191, 70, 371, 203));
    // No field, label or other control of the step lies under the card.
    for (QWidget* c : creator->sTabSheet2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!c->isVisibleTo(creator)) continue;
        const QRect onDialog(c->mapTo(creator, QPoint(0, 0)), c->size());
        EXPECT_FALSE(onDialog.intersects(creator->dtpDocument1->geometry()))
            << c->objectName().toStdString();
    }
    EXPECT_EQ(creator->Edit(6)->text(), "Name");
    creator->Edit(6)->setText("Ewa Nowak");
    creator->Edit(10)->setText("ewa@example.org");
    creator->Edit(7)->setText("Director"); // a plain text is no outline text: not filled
    EXPECT_EQ(TextOf(card, "sDBEdit6"), "Ewa Nowak");
    EXPECT_EQ(TextOf(card, "sDBEdit7"), "Position");
    creator->cbbFontName->setCurrentFont(QFont("Liberation Serif"));
    const QString family = creator->cbbFontName->currentFont().family();
    EXPECT_EQ(FontOf(card, "sDBEdit6"), family);

    // Step 4 and Finish: the template opens as a new card with the typed texts and the font.
    creator->sBitBtn2->click();
    EXPECT_EQ(creator->Wizard1()->CurrIndex(), 3);
    EXPECT_EQ(creator->dtpDocument1->geometry(), QRect(246, 90, 470, 260));
    EXPECT_TRUE(creator->sBitBtn8->isEnabled());
    EXPECT_EQ(creator->lblCaption->text(), "Step 4 of 4  ");
    // A connected contact panel is disconnected by Finish, so contact data does not replace
    // the typed texts.
    if (!w->ContactPanel()->Connected()) w->ssc1Click();
    ASSERT_TRUE(w->ContactPanel()->Connected());
    creator->sBitBtn8->click();
    EXPECT_FALSE(w->ContactPanel()->Connected());
    EXPECT_FALSE(w->ContactPanel()->SearchEdit()->isEnabled());
    EXPECT_FALSE(creator->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->FileName().isEmpty());
    EXPECT_TRUE(w->History()->Items().isEmpty());
    EXPECT_EQ(w->Globals().Vendor, "Standard");
    EXPECT_EQ(w->Globals().PaperModel, "Standard 90x50");
    const TdtpPage& main = *w->Document()->CurrentPage();
    EXPECT_EQ(TextOf(main, "sDBEdit6"), "Ewa Nowak");
    EXPECT_EQ(TextOf(main, "sDBEdit10"), "ewa@example.org");
    EXPECT_EQ(TextOf(main, "sDBEdit7"), "Position");
    EXPECT_EQ(FontOf(main, "sDBEdit6"), family);
    EXPECT_EQ(FontOf(main, "sDBEdit10"), family);
    EXPECT_FLOAT_EQ(main.PageWidth(), 90);
    // The next showing starts on step 1 with the template of the last use.
    creator->show();
    EXPECT_EQ(creator->Wizard1()->CurrIndex(), 0);
    EXPECT_EQ(creator->DocumentPath(), path);
    creator->sBitBtn3->click();
    EXPECT_TRUE(w->isEnabled());
    w->Document()->SetModified(false);
    w->close();
}

// The wizard speaks the main window's language: its template buttons and its refusal are the
// window's translated hints, its field labels the contact panel's.
TEST_F(Wizard, ButtonsMessageAndLabelsAreTheMainWindowsTranslatedTexts)
{
    QDir().mkpath(folders.ExeDir + "lang");
    const QString source = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR) + "/lang/";
    for (const char* f : {"English.lng", "Polski.lng", "Deutsch.lng"})
        ASSERT_TRUE(QFile::copy(source + f, folders.ExeDir + "lang/" + f));
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    auto* creator = dynamic_cast<Tcreator*>(w->Form("creator"));
    ASSERT_NE(creator, nullptr);
    struct Language
    {
        const char* Name;
        const char* Open;
        const char* New;
        const char* OpenNote;
        const char* NewNote;
    };
    const Language languages[] = {
        {"Polski", "Otwórz dokument", "Utwórz nowy dokument",
         "Wizytówka do rozpoczęcia, wybrana spośród szablonów",
         "Pusty projekt z miejscami na twoje teksty"},
        {"Deutsch", "Dokument öffnen", "Neues Dokument erstellen",
         "Eine Karte als Ausgangspunkt, aus den Vorlagen gewählt",
         "Ein leerer Entwurf mit Platz für Ihre Texte"},
        {"English", "Open a document", "Create new document",
         "A card to start from, chosen among the templates",
         "A blank design with places for your texts"},
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.Name);
        w->LanguageList()->setCurrentIndex(w->LanguageList()->findText(l.Name));
        w->cbLanguageChange();
        creator->show();
        EXPECT_EQ(creator->sBitBtn4->text(), QString::fromUtf8(l.Open));
        EXPECT_EQ(creator->sBitBtn5->text(), QString::fromUtf8(l.New));
        // The notes under the buttons are their hints in the language in use, not the
        // English ones the wizard was built with.
        const std::pair<QPushButton*, const char*> notes[] = {{creator->sBitBtn4, l.OpenNote},
                                                              {creator->sBitBtn5, l.NewNote}};
        for (const auto& [button, note] : notes) {
            const QString text = QString::fromUtf8(note);
            EXPECT_EQ(button->toolTip(), text);
            int shown = 0;
            for (const QLabel* n : creator->sTabSheet1->findChildren<QLabel*>())
                shown += n->text() == text && n->isVisibleTo(creator) ? 1 : 0;
            EXPECT_EQ(shown, 1) << note;
        }
        // The wizard's label of each field is the panel's label of the same field.
        for (int32_t n = 1; n <= 14; ++n) {
            const QString edit = creator->Edit(n)->objectName();
            ASSERT_NE(w->ContactPanel()->DataLabel(edit), nullptr) << n;
            EXPECT_EQ(creator->Label(n)->text(), w->ContactPanel()->DataLabel(edit)->text()) << n;
        }
        EXPECT_NE(creator->Label(10)->text(), creator->Label(11)->text());
        messages.clear();
        creator->sBitBtn2->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Msg, QString::fromUtf8(l.Open));
        creator->sBitBtn3->click();
    }
    EXPECT_EQ(creator->Label(11)->text(), "company email");
    w->Document()->SetModified(false);
    w->close();
}
