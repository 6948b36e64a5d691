// The text base frame on real text shapes: the remembered font that new texts and memos get,
// the ranges of size, outline width and spacing, styles and alignment of several texts as one
// undo step, the font box for differing faces, and the binding to a contact field through a
// fake contact panel, which only the user's choice makes.
#include "FrameTestFixture.h"

#include "panels/colour/ColorPanel.h"
#include "panels/colour/ColorSelect.h"
#include "panels/frContactFields.h"
#include "panels/frames/FontNameBox.h"
#include "platform/skin/SkinManager.h"
#include "platform/skin/SkinStyle.h"

#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextShape.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <array>
#include <functional>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// Works the text base frame by typing, clicking and choosing, and reads the results from the text
// shapes. TFakeContacts answers for the contact panel with texts that name the row asked for and
// notes which rows were framed. The TextBaseFrame fixture adds the texts; a test selects them and
// builds a frame or loads it again with SetDocument, which is also how it learns of a lost
// connection. Binding takes a tick or a choice in the list, never loading alone. The remembered
// font and the application's palette outlast a frame.
struct TFakeContacts : TfrContactFields
{
    bool ContactsConnected() const override { return Connected; }
    QString FieldCaption(int32_t Row) const override
    {
        // Only row 7 has a caption here. Row 0 then shows that an empty caption leaves the frame's
        // own name, "Company", in the list.
        return Row == 7 ? QStringLiteral("Nazwisko") : QString();
    }
    QString FieldText(int32_t Row) const override
    {
        return QStringLiteral("field %1 of Jan Kowalski").arg(Row);
    }
    // The rows are kept in the order of the calls, so a test can tell a missing call from one made
    // twice.
    void ShowFieldFrame(int32_t Row) override { Framed.push_back(Row); }
    QString LogoFile() const override { return {}; }
    void ShowLogoFrame() override {}
    void HideFieldFrame() override {}
    bool Connected = true;
    std::vector<int32_t> Framed;
};

class TextBaseFrame : public FrameTest
{
protected:
    TdtpPolygonText* Text(const QString& Value, float Top = 5)
    {
        auto* t = Add<TdtpPolygonText>(5, Top);
        t->SetText(Value);
        return t;
    }
    // The tests point the host at this object. As a member it outlives the frame, which is local
    // to the test.
    TFakeContacts contacts;
};

} // namespace

TEST_F(TextBaseFrame, NewTextsTakeTheFontChosenLast)
{
    // The text and the memo get their defaults from two separate functions. Both are compared
    // here, so the returned pair speaks for either one. EXPECT can be used in a lambda that
    // returns a value, where ASSERT would not compile.
    const auto fresh = [] {
        TdtpPolygonText t;
        ApplyTextDefaults(&t);
        TdtpPolygonMemo m;
        ApplyMemoDefaults(&m);
        EXPECT_EQ(m.FontName(), t.FontName());
        EXPECT_FLOAT_EQ(m.FontHeightPts(), t.FontHeightPts());
        return std::pair(t.FontName(), t.FontHeightPts());
    };
    EXPECT_EQ(fresh(), std::pair(QStringLiteral("Tahoma"), 8.0f));
    ApplyTextDefaults(nullptr);
    TdtpPolygonText* a = Text("A");
    Select({a}, a);
    auto f = Frame<TfrTextBaseShape>();
    // With everything selected, the typed name replaces the old one instead of being added to it.
    // Return then applies it.
    f->cbbFontName->lineEdit()->selectAll();
    QTest::keyClicks(f->cbbFontName->lineEdit(), "Arial");
    QTest::keyClick(f->cbbFontName->lineEdit(), Qt::Key_Return);
    TypeAndPress(f->edFontHeightPts, "12");
    EXPECT_EQ(a->FontName(), "Arial");
    EXPECT_NEAR(a->FontHeightPts(), 12, 1e-4);
    EXPECT_EQ(fresh(), std::pair(QStringLiteral("Arial"), 12.0f));
    // The font list holds the installed faces.
    EXPECT_GT(f->cbbFontName->count(), 0);
}

TEST_F(TextBaseFrame, EditsHoldTheirRangesAndApplyOnEnter)
{
    TdtpPolygonText* a = Text("A");
    a->SetFontUseOutline(true); // the outline width can be edited while the outline is on
    Select({a}, a);
    auto f = Frame<TfrTextBaseShape>();
    // The edits hold the size to 1 to 250, the outline width to at most 3 and the spacing to -1 to
    // 5, always going to the nearest end: a spacing of 9 becomes 5.
    struct Case
    {
        const char* Name;
        TFrameSpinEdit* Edit;
        const char* Typed;
        std::function<float()> Value;
        float Expected;
    } cases[] = {
        {"size 300", f->edFontHeightPts, "300", [&] { return a->FontHeightPts(); }, 250},
        {"size 0", f->edFontHeightPts, "0", [&] { return a->FontHeightPts(); }, 1},
        {"size 14", f->edFontHeightPts, "14", [&] { return a->FontHeightPts(); }, 14},
        {"outline 5", f->soutlinewidth, "5", [&] { return a->FontOutlineWidth(); }, 3},
        {"outline 0.4", f->soutlinewidth, "0.4", [&] { return a->FontOutlineWidth(); }, 0.4f},
        {"spacing 9", f->sSpinEdit1, "9", [&] { return a->CharacterSpacing(); }, 5},
        {"spacing -4", f->sSpinEdit1, "-4", [&] { return a->CharacterSpacing(); }, -1},
        {"spacing 0.5", f->sSpinEdit1, "0.5", [&] { return a->CharacterSpacing(); }, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Edit->setFocus();
        c.Edit->selectAll();
        QTest::keyClicks(c.Edit, QString::fromLatin1(c.Typed));
        // The flag is still set after the last key, and the shape gets its value only with the
        // Return below.
        EXPECT_TRUE(f->DontChange) << "typing waits for Enter";
        QTest::keyClick(c.Edit, Qt::Key_Return);
        EXPECT_NEAR(c.Value(), c.Expected, 1e-4);
    }
    // The spin buttons step the size by a point and the spacing by 0.05.
    f->SpinUp(f->edFontHeightPts);
    EXPECT_NEAR(a->FontHeightPts(), 15, 1e-4);
    f->SpinDown(f->sSpinEdit1);
    EXPECT_NEAR(a->CharacterSpacing(), 0.45, 1e-4);
}

TEST_F(TextBaseFrame, StylesAndAlignmentOfSeveralTextsAreOneStep)
{
    TdtpPolygonText* a = Text("A");
    TdtpPolygonText* b = Text("B", 20);
    // Only b is bold at the start, so undo has to give each text its own style back and not simply
    // clear both.
    b->SetFontStyle(fsBold);
    b->SetFontName(QStringLiteral("DejaVu Serif"));
    Select({a, b}, a);
    auto f = Frame<TfrTextBaseShape>();
    // The focused shape's state; the face box is blank for differing faces.
    EXPECT_FALSE(f->sBitBold->isChecked());
    EXPECT_EQ(f->cbbFontName->FontName(), " ");
    f->sBitBold->click();
    EXPECT_TRUE(a->Bold());
    EXPECT_TRUE(b->Bold());
    doc.Undo();
    EXPECT_FALSE(a->Bold());
    EXPECT_TRUE(b->Bold());
    EXPECT_EQ(doc.UndoCount(), 0);
    // Undo changed the texts without the frame, whose bold button would otherwise still show the
    // state before it.
    f->SetDocument(&doc);
    f->sBitcenter->click();
    EXPECT_EQ(a->Alignment(), taCenter);
    EXPECT_EQ(b->Alignment(), taCenter);
    EXPECT_TRUE(f->sBitcenter->isChecked());
    EXPECT_FALSE(f->sBitleft->isChecked());
    f->sBitright->click();
    EXPECT_EQ(b->Alignment(), taRightJustify);
    EXPECT_FALSE(f->sBitcenter->isChecked());
    // Outline on and its colour; the font colour.
    f->sBitoutline->click();
    EXPECT_TRUE(a->FontUseOutline());
    EXPECT_FALSE(f->soutlinecolor->isEnabled()) << "until the frame is loaded again";
    f->SetDocument(&doc);
    EXPECT_TRUE(f->soutlinecolor->isEnabled());
    ChosenColor = 0x00FF00;
    f->soutlinecolor->click();
    EXPECT_EQ(b->FontOutlineColor(), 0x00FF00);
    // The outline colour also goes into BHandleEdgeColor, which is compared as an unsigned number.
    EXPECT_EQ(b->BHandleEdgeColor(), 0x00FF00u);
    ChosenColor = 0x336699;
    f->sColorPanel1->sColorSelect()->click();
    EXPECT_EQ(a->FontColor(), 0x336699);
    EXPECT_EQ(b->FontColor(), 0x336699);
    // The blank face applies nothing.
    Q_EMIT f->cbbFontName->lineEdit()->returnPressed();
    EXPECT_EQ(b->FontName(), "DejaVu Serif");
}

TEST_F(TextBaseFrame, BindingAFieldNamesTheShapeAndTakesTheContactsText)
{
    host.Contacts = &contacts;
    TdtpPolygonText* a = Text("old text");
    Select({a}, a);
    auto f = Frame<TfrTextBaseShape>();
    EXPECT_TRUE(f->datatable->isVisible());
    EXPECT_TRUE(f->datatable->isEnabled());
    EXPECT_FALSE(f->combpola->isVisible());
    ASSERT_EQ(f->combpola->count(), ContactFieldCount);
    EXPECT_EQ(f->combpola->itemText(7), "Nazwisko");
    EXPECT_EQ(f->combpola->itemText(0), "Company");

    // Ticking binds the first field; choosing another binds that one.
    f->datatable->click();
    // The number in the name is not simply the row plus one: rows 0 and 2 give sDBEdit1 and
    // sDBEdit3, but row 7 gives sDBEdit6.
    EXPECT_EQ(a->Name(), "sDBEdit1");
    EXPECT_EQ(a->Tag(), 1);
    EXPECT_EQ(a->Text(), "field 0 of Jan Kowalski");
    EXPECT_TRUE(f->combpola->isVisible());
    EXPECT_EQ(f->combpola->currentIndex(), 0);
    f->combpola->setCurrentIndex(7);
    EXPECT_EQ(a->Name(), "sDBEdit1") << "a programmatic selection binds nothing";
    // Qt sends activated only when a user chooses an entry, not for setCurrentIndex, so the test
    // sends it itself.
    f->combpola->activated(7);
    EXPECT_EQ(a->Name(), "sDBEdit6");
    EXPECT_EQ(a->Tag(), 1);
    EXPECT_EQ(a->Text(), "field 7 of Jan Kowalski");
    // One call for the tick and one for the choice; the selection made by the program framed
    // nothing.
    EXPECT_EQ(contacts.Framed, (std::vector<int32_t>{0, 7}));
    // Unticking unbinds and keeps the name.
    f->datatable->click();
    EXPECT_EQ(a->Tag(), 0);
    EXPECT_EQ(a->Name(), "sDBEdit6");

    // Without the database the shape is bound, its text kept; the box cannot be ticked.
    contacts.Connected = false;
    TdtpPolygonText* b = Text("kept", 20);
    Select({b}, b);
    f->SetDocument(&doc);
    EXPECT_FALSE(f->datatable->isEnabled());
    f->combpola->setCurrentIndex(2);
    f->combpola->activated(2);
    EXPECT_EQ(b->Name(), "sDBEdit3");
    EXPECT_EQ(b->Tag(), 1);
    // The fake would still give a text for row 2, since its FieldText does not look at Connected.
    // The old text therefore shows that the frame itself asks for the connection first.
    EXPECT_EQ(b->Text(), "kept");
}

TEST_F(TextBaseFrame, LoadingAShapeNeverBindsIt)
{
    host.Contacts = &contacts;
    struct Case
    {
        const char* Name;
        const char* ShapeName;
        // The tag alone does not make a binding. Three rows have the tag 1, but only the one that
        // also has a field's name is shown as ticked.
        int32_t Tag;
    } cases[] = {
        {"Tag 1 with a foreign name", "Logo", 1},
        {"a month text for February", "Month", 1},
        {"a bound text", "sDBEdit6", 1},
        {"an unbound text", "", 0},
    };
    // The frame is built with nothing selected and used for all the rows, so nothing may carry
    // over: after the bound text the box has to be empty again for the last one.
    auto f = Frame<TfrTextBaseShape>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The text differs from anything the fake returns, so a field loaded by mistake would
        // show.
        TdtpPolygonText* t = Text(QStringLiteral("Luty"));
        t->SetName(QString::fromLatin1(c.ShapeName));
        t->SetTag(c.Tag);
        Select({t}, t);
        f->SetDocument(&doc);
        EXPECT_EQ(t->Name(), QString::fromLatin1(c.ShapeName));
        EXPECT_EQ(t->Tag(), c.Tag);
        EXPECT_EQ(t->Text(), "Luty");
        EXPECT_EQ(doc.UndoCount(), 0);
        // Even the bound text frames no row when it is loaded.
        EXPECT_TRUE(contacts.Framed.empty());
        // Ticked only for a shape bound to one of the fields.
        EXPECT_EQ(f->datatable->isChecked(), QString::fromLatin1(c.ShapeName) == "sDBEdit6");
        EXPECT_EQ(f->combpola->currentIndex(),
                  QString::fromLatin1(c.ShapeName) == "sDBEdit6" ? 7 : -1);
    }
}

TEST_F(TextBaseFrame, ThePressedStyleButtonsAndTheTitleReadInEveryShippedSkin)
{
    // The palette belongs to the whole application, and later tests would otherwise run with the
    // colours of the last skin.
    const QPalette before = QApplication::palette();
    TSkinManager skins;
    skins.SetSkinDirectory(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/skins"));
    skins.SetApplyToApplication(true);
    // Fixes the number of skins, so that a wrong directory cannot let the loop below pass without
    // checking anything.
    ASSERT_EQ(skins.SkinNames().size(), 5);
    TdtpPolygonText* t = Text("Name");
    Select({t}, t);
    auto f = Frame<TfrTextBaseShape>();
    f->resize(275, 700);
    // Averages each colour channel over the picture without a margin of 4 pixels on each side,
    // which keeps a changed border from counting as a difference. The picture must be larger than
    // 8 by 8, or n stays 0 and the division gives no usable number.
    const auto meanInside = [](const QImage& I) {
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = 4; y < I.height() - 4; ++y)
            for (int x = 4; x < I.width() - 4; ++x, ++n) {
                sum[0] += qRed(I.pixel(x, y));
                sum[1] += qGreen(I.pixel(x, y));
                sum[2] += qBlue(I.pixel(x, y));
            }
        return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
    };
    for (const QString& name : skins.SkinNames()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(skins.SetSkinName(name));
        // The program's start: saturation -30, "Office 2007" at -120.
        skins.SetSaturation(name == QLatin1String("Office 2007") ? -120 : -30);
        // Lets the events that the new skin has queued reach the widgets before their pixels are
        // taken.
        QApplication::processEvents();
        // B pressed and not: the buttons' own pixels must tell them apart.
        for (QToolButton* b : {f->sBitBold, f->sBitItal, f->sBitUnder, f->sBitstrike}) {
            SCOPED_TRACE(b->objectName().toStdString());
            ASSERT_FALSE(b->isChecked());
            const auto off = meanInside(b->grab().toImage());
            b->click();
            ASSERT_TRUE(b->isChecked());
            const auto on = meanInside(b->grab().toImage());
            double apart = 0;
            // The largest change in a single channel counts, not the sum: from 200, 200, 200 to
            // 200, 180, 200 is 20 and just enough.
            for (int k = 0; k < 3; ++k)
                apart = std::max(apart, std::abs(on[size_t(k)] - off[size_t(k)]));
            EXPECT_GE(apart, 20) << "pressed and not pressed look alike";
            // The second click restores the text's style and leaves the button unpressed, as the
            // next skin expects to find it.
            b->click();
        }
        // The title over the frame's window colour, its text at least 4.5 : 1 against it.
        QLabel* title = f->TitleLabel();
        ASSERT_FALSE(title->text().trimmed().isEmpty());
        const QImage frame = f->grab().toImage();
        // The picture is of the whole frame, so the title's place has to be given in the frame's
        // coordinates.
        const QRect r(title->mapTo(f.get(), QPoint(0, 0)), title->size());
        // The panel's own colour left of the title: the data check box may lie over the
        // title's right end.
        ASSERT_GE(r.left(), 4);
        const QColor back = frame.pixelColor(r.left() - 4, r.center().y());
        // 1 is the lowest ratio there is, that of two equal colours. The best pixel stands for the
        // text because the smoothed edges of letters have less contrast than their strokes.
        double best = 1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::max(best, ContrastRatio(frame.pixelColor(x, y), back));
        EXPECT_GE(best, 4.5) << "the title is hard to read";
    }
    skins.SetSaturation(0);
    // The palette comes last, so that nothing the skin manager writes for the changed saturation
    // can stay on top of it.
    QApplication::setPalette(before);
}
