// The effect-stack editor on a real document: which effects its rows stand for in plain and
// odd stacks, adding (before a trailing CMYK proof), removing, reordering and switching
// effects on and off as single undo steps, the inlay chosen and kept per effect class, the
// title, the available kinds, and the message when nothing is chosen to add.
#include "EffectPanelFixture.h"

#include "panels/effects/frColorInlays.h"
#include "panels/effects/frFilterInlays.h"
#include "panels/effects/frKnobInlays.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTransparentEffect.h"

#include "platform/lang/LangManager.h"

#include <QCheckBox>
#include <QLabel>

using namespace plakora;
using namespace plakora::effecttest;

namespace {

using EffectEditor = TEffectPanelFixture;

// Lists the whole stack from index 0 up, hidden effects included, where the installed list shows
// only the visible ones; that is how the tests see what a move does to an effect without a row.
QString Names(const TdtpEffectShape& s)
{
    QStringList n;
    for (int32_t i = 0; i < s.EffectCount(); ++i)
        n << s.Effects(i)->EffectName();
    return n.join(u',');
}

} // namespace

TEST_F(EffectEditor, RowsStandForTheVisibleEffectsWhereverTheHiddenOnesSit)
{
    struct Case
    {
        const char* Name;
        std::vector<TdtpEffectClass> Stack;
        // The position in this list is the editor's row, the value is the effect's index in the
        // stack: {0, 2} means that row 1 stands for effect 2.
        std::vector<int32_t> Rows;
    };
    const TdtpEffectClass ie = TdtpImageEnEffect::StaticClass(),
                          tr = TdtpTransparentEffect::StaticClass(),
                          cm = TdtpCMYKEffect::StaticClass(), a = TdtpBlurEffect::StaticClass(),
                          b = TdtpSepiaEffect::StaticClass();
    // In all these cases the image operation, transparency and proof classes get no row, wherever
    // they stand and however often they occur. With {ie, tr, a, b, cm} the blur at index 2 becomes
    // row 0 and the sepia at index 3 row 1, so the rows are {2, 3}.
    const Case cases[] = {
        {"empty", {}, {}},
        {"plain", {a, b}, {0, 1}},
        {"image frame's and proofing's effects around", {ie, tr, a, b, cm}, {2, 3}},
        {"two transparencies after an image operation", {ie, tr, tr, a}, {3}},
        {"two transparencies", {tr, tr, a}, {2}},
        {"a transparency in the middle", {a, tr, b}, {0, 2}},
        {"an image operation last", {a, b, ie}, {0, 1}},
        {"a proof in the middle", {a, cm, b}, {0, 2}},
        {"only hidden ones", {ie, cm}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpEffectShape s;
        for (TdtpEffectClass k : c.Stack)
            s.EffectAddClass(k, true);
        EXPECT_EQ(VisibleEffectIndices(&s), c.Rows);
    }
    EXPECT_TRUE(VisibleEffectIndices(nullptr).empty());
}

TEST_F(EffectEditor, AddingBrightnessContrastShowsItsRowAndInlayAndUndoRemovesIt)
{
    // The kinds on offer, in the registry's order, without the mask and alpha-to-colour.
    QStringList offered;
    for (int i = 0; i < editor->lbAvailable->count(); ++i)
        offered << editor->lbAvailable->item(i)->text();
    EXPECT_EQ(offered.join(u','),
              "Brightness/Contrast,HSL Adjustment,Sepia,Shadow,Frame,Gradient,Texture,Reflection,"
              "Blur,White Balance,Noise,Bevel,Motion Blur,Sharpen");
    TdtpEffect* e = AddThroughEditor("Brightness/Contrast");
    ASSERT_NE(dynamic_cast<TdtpBrightContrEffect*>(e), nullptr);
    EXPECT_EQ(e->EffectName(), "Brightness/Contrast");
    ASSERT_EQ(editor->clbInstalled->count(), 1);
    EXPECT_EQ(editor->clbInstalled->item(0)->text(), "Brightness/Contrast");
    EXPECT_EQ(editor->clbInstalled->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(editor->clbInstalled->currentRow(), 0);
    EXPECT_NE(Inlay<TfrBrightContrInlay>(), nullptr);
    EXPECT_EQ(editor->InlayFrame()->Effect(), e);
    EXPECT_EQ(editor->TitleLabel()->text(), " ");
    // SetUp clears the undo list as its last act, so this one step is the whole add.
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(shape->EffectCount(), 0);
    EXPECT_EQ(editor->clbInstalled->count(), 0);
    // With the last effect gone the editor goes back to the plain inlay, which holds no effect,
    // instead of keeping one that still refers to the removed effect.
    EXPECT_EQ(editor->InlayClass(), "TfrInlay");
    EXPECT_EQ(editor->InlayFrame()->Effect(), nullptr);
}

TEST_F(EffectEditor, TheKindsCaptionsInBothListsFollowTheLanguage)
{
    auto* blur = AddThroughEditor("Blur");
    ASSERT_NE(blur, nullptr);
    AddThroughEditor("Motion Blur");
    auto captions = [](const QListWidget* L) {
        QStringList c;
        for (int i = 0; i < L->count(); ++i)
            c << L->item(i)->text();
        return c.join(u',');
    };
    TLangManager languages;
    languages.ScanFolder(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/lang"));
    struct Case
    {
        uint16_t LangId;
        const char* Available;
        const char* Installed;
    } const cases[] = {
        {1045,
         "Jasność/kontrast,Korekta HSL,Sepia,Cień,Ramka,Gradient,Tekstura,Odbicie,Rozmycie,"
         "Balans bieli,Szum,Faza,Rozmycie ruchu,Wyostrzenie",
         "Rozmycie,Rozmycie ruchu"},
        // The German compounds carry soft hyphens (U+00AD) where a narrow list may break them.
        {1031,
         "Helligkeit/Kontrast,HSL-Korrektur,Sepia,Schatten,Rahmen,Verlauf,Textur,Spiegelung,"
         "Weich\u00ADzeichnen,Wei\u00DF\u00ADabgleich,Rauschen,Ab\u00ADschr\u00E4gung,"
         "Bewegungs\u00ADunsch\u00E4rfe,Sch\u00E4rfen",
         "Weich\u00ADzeichnen,Bewegungs\u00ADunsch\u00E4rfe"},
        {1033,
         "Brightness/Contrast,HSL Adjustment,Sepia,Shadow,Frame,Gradient,Texture,Reflection,"
         "Blur,White Balance,Noise,Bevel,Motion Blur,Sharpen",
         "Blur,Motion Blur"},
    };
    // One editor runs through the languages in turn, so each translation after the first starts
    // from the captions the one before left. The last case expects the same English captions the
    // editor offers before it is translated.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.LangId);
        languages.SetCurrentLanguageId(c.LangId);
        ASSERT_EQ(languages.CurrentLanguageId(), c.LangId);
        languages.TranslateForm(editor.get());
        EXPECT_EQ(captions(editor->lbAvailable), QString::fromUtf8(c.Available));
        EXPECT_EQ(captions(editor->clbInstalled), QString::fromUtf8(c.Installed));
        // A row added later gets the caption of the language too, and adding still works
        // by the kind, whatever its caption.
        editor->lbAvailable->setCurrentRow(0);
        editor->btnAddEffect->click();
        ASSERT_EQ(editor->clbInstalled->count(), 3);
        EXPECT_EQ(editor->clbInstalled->item(2)->text(), editor->lbAvailable->item(0)->text());
        EXPECT_NE(dynamic_cast<TdtpBrightContrEffect*>(shape->Effects(2)), nullptr);
        // Takes the added effect away again, so the next language starts with the two rows its
        // expected list names.
        doc.Undo();
    }
}

TEST_F(EffectEditor, AddGoesBeforeATrailingProofAndRowsMapPastHiddenEffects)
{
    Append<TdtpImageEnEffect>();
    Append<TdtpTransparentEffect>();
    Append<TdtpBlurEffect>();
    Append<TdtpSepiaEffect>();
    Append<TdtpCMYKEffect>();
    // Append works on the shape and not through the editor, so the finished stack is handed over
    // for the rows to be built from it.
    editor->SetDocument(&doc);
    ASSERT_EQ(editor->clbInstalled->count(), 2);
    SelectRow(0);
    // Row 0 is the blur at index 2, past the image operation and the transparency.
    EXPECT_EQ(editor->GetSelectedEffect(), shape->Effects(2));
    EXPECT_NE(Inlay<TfrBlurInlay>(), nullptr);
    TdtpEffect* added = AddThroughEditor("Shadow");
    // The proof was at index 4; the shadow takes that place and pushes it to 5. Past two hidden
    // effects and behind the blur and the sepia, index 4 is row 2.
    EXPECT_EQ(shape->EffectIndexOf(added), 4);
    EXPECT_NE(dynamic_cast<TdtpCMYKEffect*>(shape->Effects(5)), nullptr);
    EXPECT_EQ(editor->clbInstalled->currentRow(), 2);
    EXPECT_NE(Inlay<TfrShadowInlay>(), nullptr);
}

TEST_F(EffectEditor, OddStacksActOnTheEffectShown)
{
    // A transparency between two effects: row 1 is the sepia, not the transparency.
    Append<TdtpBlurEffect>();
    Append<TdtpTransparentEffect>();
    auto* sepia = Append<TdtpSepiaEffect>();
    Append<TdtpImageEnEffect>();
    editor->SetDocument(&doc);
    // Blur 0, transparency 1, sepia 2 and image operation 3 give two rows, for indices 0 and 2.
    ASSERT_EQ(editor->clbInstalled->count(), 2);
    EXPECT_EQ(editor->clbInstalled->item(1)->text(), "Sepia");
    // Unchecking row 1 disables the sepia, as one step.
    editor->clbInstalled->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(sepia->Enabled());
    // Taking row 1 for stack index 1 would have switched off the transparency, which has no row to
    // show it.
    EXPECT_TRUE(shape->Effects(0)->Enabled());
    EXPECT_TRUE(shape->Effects(1)->Enabled());
    EXPECT_EQ(doc.UndoCount(), 1);
    SelectRow(1);
    EXPECT_EQ(Inlay<TfrSepiaInlay>()->lbEnabled->text(), "Disabled");
    doc.Undo();
    EXPECT_TRUE(sepia->Enabled());
    // The label follows the undo without the row being selected again.
    EXPECT_EQ(Inlay<TfrSepiaInlay>()->lbEnabled->text(), "Enabled");
    // Moving the sepia up swaps it with the blur and leaves the transparency in place.
    SelectRow(1);
    editor->btnEffectUp->click();
    // Up exchanges the effects of two neighbouring rows, here indices 2 and 0, and not of
    // neighbouring indices; otherwise the sepia would only trade places with the transparency and
    // its row would not change.
    EXPECT_EQ(Names(*shape), "Sepia,Transparent,Blur,ImageEn");
    EXPECT_EQ(editor->clbInstalled->currentRow(), 0);
    EXPECT_EQ(editor->GetSelectedEffect(), sepia);
    // Removing row 1 removes the blur.
    SelectRow(1);
    editor->btnRemoveEffect->click();
    // Row 1 now stands for index 2; the hidden effects on both sides of it stay.
    EXPECT_EQ(Names(*shape), "Sepia,Transparent,ImageEn");
}

TEST_F(EffectEditor, MovesAreStepsOfTheirOwnAndTheInlayIsKeptForOneClass)
{
    // Two blurs have the same name and class, so their order is checked by pointer. That also
    // shows that a move and its undo keep the effect objects instead of replacing them with
    // copies.
    auto* first = Append<TdtpBlurEffect>();
    auto* second = Append<TdtpBlurEffect>();
    Append<TdtpSharpenEffect>();
    editor->SetDocument(&doc);
    SelectRow(0);
    TfrInlay* inlay = editor->InlayFrame();
    SelectRow(1);
    EXPECT_EQ(editor->InlayFrame(), inlay) << "another effect of the same kind, the same inlay";
    EXPECT_EQ(inlay->Effect(), second);
    // Re-selecting does not add more leading blanks to the title.
    SelectRow(0);
    EXPECT_EQ(inlay->pnlEffectName->text(), "  Blur");
    SelectRow(2);
    EXPECT_NE(editor->InlayFrame(), inlay);
    EXPECT_NE(Inlay<TfrSharpenInlay>(), nullptr);
    // Down on the last row and up on the first do nothing.
    editor->btnEffectDn->click();
    SelectRow(0);
    editor->btnEffectUp->click();
    // Neither refused move may record a step, or Undo would have steps that change nothing.
    EXPECT_EQ(doc.UndoCount(), 0);
    // From row 0 the first blur goes to index 1 and stays selected there.
    editor->btnEffectDn->click();
    EXPECT_EQ(shape->Effects(1), first);
    EXPECT_EQ(editor->GetSelectedEffect(), first);
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(shape->Effects(0), first);
    EXPECT_EQ(shape->Effects(1), second);
}

TEST_F(EffectEditor, NothingChosenToAddIsToldAndChangesNothing)
{
    // Row -1 leaves the list without a current item, which is the case the message is for.
    editor->lbAvailable->setCurrentRow(-1);
    editor->btnAddEffect->click();
    ASSERT_EQ(host->Messages.size(), 1);
    EXPECT_FALSE(host->Messages[0].isEmpty());
    EXPECT_EQ(shape->EffectCount(), 0);
    EXPECT_EQ(doc.UndoCount(), 0);
    // Without rows the list buttons and "Save" are off; a style may still be loaded.
    EXPECT_FALSE(editor->btnRemoveEffect->isEnabled());
    EXPECT_FALSE(editor->btnEffectUp->isEnabled());
    EXPECT_TRUE(editor->sButton1->isEnabled());
    EXPECT_FALSE(editor->styles->isEnabled());
    // Once there are rows the same buttons have to come on by themselves, with no call from the
    // test to refresh them.
    AddThroughEditor("Blur");
    AddThroughEditor("Noise");
    EXPECT_TRUE(editor->btnRemoveEffect->isEnabled());
    EXPECT_TRUE(editor->btnEffectUp->isEnabled());
}

TEST_F(EffectEditor, MirroredAndFlippedFollowTheShapesAsOneStep)
{
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(60, 10, 10, 10);
    TdtpShape* other = r.get();
    doc.ShapeAdd(std::move(r));
    other->SetSelected(true);
    // Both shapes are selected now, and the document is handed over again so that the check box
    // acts on the two; shape 0 is still the fixture's rectangle.
    editor->SetDocument(&doc);
    EXPECT_EQ(editor->GetShape(0), shape);
    EXPECT_FALSE(editor->chbMirrored->isChecked());
    editor->chbMirrored->click();
    EXPECT_TRUE(shape->Mirrored());
    EXPECT_TRUE(other->Mirrored());
    EXPECT_TRUE(editor->chbMirrored->isChecked());
    // A second frame reads the mirrored state from the same document, so its ticked box comes from
    // the shapes and not from the click on the editor. Its title counts the selected shapes, where
    // the editor's own title is blank in the test of adding an effect.
    TfrEffectBase base;
    base.SetDocument(&doc);
    EXPECT_EQ(base.TitleLabel()->text(), "Shape Effects (2 items)");
    EXPECT_TRUE(base.chbMirrored->isChecked());
    EXPECT_FALSE(base.chbFlipped->isChecked());
}
