/*
 * Shows and changes the font, style, colour, outline, spacing and field binding of the selected
 * texts. UpdateControls loads the controls from the first text while FIsUpdating holds their
 * handlers back. A user's change then goes through ChangeShapes to every selected text. The three
 * number edits have a second guard, DontChange: typing sets it, and Enter, an arrow, a spin button
 * or leaving the edit clears it and applies the value. Binding works on the document's focused
 * shape and afterwards sets the document again.
 */
#include "frTextBaseShape.h"

#include "FontNameBox.h"
#include "FrameColorButton.h"

#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShellServices.h"
#include "engine/text/dtpTextBaseShape.h"
#include "panels/colour/ColorCells.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/PaletteFile.h"
#include "panels/colour/ColorSelect.h"
#include "panels/dialogs/mxSymbolDlg.h"
#include "panels/frContactFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// The outline width and the character spacing share this step. It is used when their edits are
// made and again in TextSpin, so both ways of stepping stay equal.
constexpr double kSpacingStep = 0.05;

// The buttons take no focus, so a click leaves it where it was; the click handlers then move it to
// the scroll box themselves.
QToolButton* NewToggle(const char* Name, QWidget* Parent)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setCheckable(true);
    b->setFixedSize(26, 24);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A style button shows its letter in its style.
QToolButton* NewStyleToggle(const char* Name, const char* Letter, uint8_t Style, QWidget* Parent)
{
    QToolButton* b = NewToggle(Name, Parent);
    b->setText(QString::fromLatin1(Letter));
    QFont f = b->font();
    // Style is a single flag, so it is compared for equality. Each button ends up with exactly one
    // of the four looks.
    f.setBold(Style == fsBold);
    f.setItalic(Style == fsItalic);
    f.setUnderline(Style == fsUnderline);
    f.setStrikeOut(Style == fsStrikeOut);
    b->setFont(f);
    return b;
}

// Four lines of text set left, centred or right.
QIcon AlignmentIcon(TAlignment Alignment)
{
    QPixmap pm(18, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0x41, 0x41, 0x41), 2));
    const int widths[4] = {16, 10, 14, 8};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        const int x = Alignment == taLeftJustify ? 1
                      : Alignment == taCenter    ? (18 - w) / 2
                                                 : 17 - w;
        p.drawLine(x, 2 + i * 3, x + w, 2 + i * 3);
    }
    p.end();
    return QIcon(pm);
}

// A hollow letter: the outline button.
QIcon OutlineIcon()
{
    // The letter is drawn as a path with a pen and no brush, which leaves its inside transparent.
    // Drawn as ordinary text it would be solid.
    QPixmap pm(20, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setPixelSize(17);
    f.setBold(true);
    QPainterPath path;
    path.addText(3, 16, f, QStringLiteral("A"));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.end();
    return QIcon(pm);
}

// Gives the edit's value limited to Lo .. Hi and shows the limited value when it differs. The
// signals are blocked meanwhile, so the correction does not run the change handler a second time.
// A value that is not finite becomes Lo, because std::clamp would let a NaN through.
double Clamped(TFrameSpinEdit* Edit, double Lo, double Hi)
{
    const double v = Edit->value();
    const double c = std::isfinite(v) ? std::clamp(v, Lo, Hi) : Lo;
    if (c != v) {
        const QSignalBlocker block(Edit);
        Edit->setValue(c);
    }
    return c;
}

} // namespace

TTextDefaults& TextDefaults()
{
    // One object for the whole program, made at the first call. A face or height chosen in any
    // text frame is therefore what the next new text receives.
    static TTextDefaults defaults;
    return defaults;
}

// Only the face and the height are remembered; the other properties of the new text stay as they
// are. A null shape is ignored.
void ApplyTextDefaults(TdtpTextBaseShape* Shape)
{
    if (!Shape) return;
    Shape->SetFontName(TextDefaults().DefFontName);
    Shape->SetFontHeightPts(TextDefaults().DefFontHeightPts);
}

void ApplyMemoDefaults(TdtpTextBaseShape* Shape)
{
    ApplyTextDefaults(Shape);
}

// Makes an edit and ties it to the shared handling. Keys arrive through the event filter, spin
// buttons through OnSpin, and value changes and leaving through the signals. They all end in
// ApplyTextEdit, which finds the property by comparing the pointer with the members.
TFrameSpinEdit* TfrTextBaseShape::NewTextEdit(const char* Name, double Step, QWidget* Parent)
{
    auto* e = new TFrameSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setSingleStep(Step);
    e->installEventFilter(this);
    e->OnSpin = [this](TFrameSpinEdit* Edit, int Direction) { TextSpin(Edit, Direction); };
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e] { ApplyTextEdit(e); });
    // Leaving the edit applies what the user typed; an edit left as it was loaded writes
    // nothing (it shows the shape's value rounded).
    connect(e, &QAbstractSpinBox::editingFinished, this, [this, e] {
        // Leaving counts as confirming, so the guard that typing had set is cleared first;
        // otherwise the call below would do nothing.
        DontChange = false;
        // A height of 12.34 is shown and noted in Loaded as 12.3. Leaving the edit untouched finds
        // the two equal, and the shape keeps its 12.34.
        if (e->value() != e->Loaded) ApplyTextEdit(e);
    });
    return e;
}

TfrTextBaseShape::TfrTextBaseShape(QWidget* Parent) : TfrShape(Parent)
{
    setObjectName(QStringLiteral("frTextBaseShape"));
    QWidget* c = Content();

    // No layout holds this box. PlaceDataTable sets its position and size, and has to run again
    // whenever the title or the width changes.
    datatable = new QCheckBox(QStringLiteral("Data from table"), TitlePanel());
    datatable->setObjectName(QStringLiteral("datatable"));
    datatable->hide();
    connect(datatable, &QCheckBox::clicked, this, [this] { datatableClick(); });

    combpola = new QComboBox(c);
    combpola->setObjectName(QStringLiteral("combpola"));
    combpola->setFixedWidth(248);
    combpola->hide();
    AddFrameWidget(combpola, 7);
    // Only the user's choice binds: filling and selecting the list while loading does not.
    connect(combpola, &QComboBox::activated, this, [this] { combpolaSelect(); });

    // The frames that insert symbols show and connect it.
    symbolbutton = new QToolButton(c);
    symbolbutton->setObjectName(QStringLiteral("symbolbutton"));
    symbolbutton->setText(QStringLiteral("\u03A9"));
    symbolbutton->setToolTip(QStringLiteral("Insert a symbol"));
    symbolbutton->setFocusPolicy(Qt::NoFocus);
    symbolbutton->hide();

    sGroupBox2 = new QGroupBox(c);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    auto* styles = new QHBoxLayout(sGroupBox2);
    styles->setContentsMargins(6, 4, 6, 4);
    styles->setSpacing(2);
    sBitBold = NewStyleToggle("sBitBold", "B", fsBold, sGroupBox2);
    sBitItal = NewStyleToggle("sBitItal", "I", fsItalic, sGroupBox2);
    sBitUnder = NewStyleToggle("sBitUnder", "U", fsUnderline, sGroupBox2);
    sBitstrike = NewStyleToggle("sBitstrike", "S", fsStrikeOut, sGroupBox2);
    // The letters say what they do in their hints.
    sBitBold->setToolTip(QStringLiteral("Bold"));
    sBitItal->setToolTip(QStringLiteral("Italic"));
    sBitUnder->setToolTip(QStringLiteral("Underline"));
    sBitstrike->setToolTip(QStringLiteral("Strikeout"));
    sBitleft = NewToggle("sBitleft", sGroupBox2);
    sBitcenter = NewToggle("sBitcenter", sGroupBox2);
    sBitright = NewToggle("sBitright", sGroupBox2);
    sBitleft->setIcon(AlignmentIcon(taLeftJustify));
    sBitcenter->setIcon(AlignmentIcon(taCenter));
    sBitright->setIcon(AlignmentIcon(taRightJustify));
    for (QToolButton* b : {sBitBold, sBitItal, sBitUnder, sBitstrike})
        styles->addWidget(b);
    styles->addSpacing(8);
    for (QToolButton* b : {sBitleft, sBitcenter, sBitright})
        styles->addWidget(b);
    styles->addStretch(1);
    AddFrameWidget(sGroupBox2, 36);

    auto* fontRow = new QWidget(c);
    auto* font = new QGridLayout(fontRow);
    font->setContentsMargins(0, 0, 0, 0);
    Label7 = new QLabel(QStringLiteral("Font :"), fontRow);
    Label7->setObjectName(QStringLiteral("Label7"));
    cbbFontName = new TFontNameBox(fontRow);
    cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
    edFontHeightPts = NewTextEdit("edFontHeightPts", 1, fontRow);
    edFontHeightPts->setDecimals(1);
    edFontHeightPts->setFixedWidth(62);
    font->addWidget(Label7, 0, 0, 1, 2);
    font->addWidget(cbbFontName, 1, 0);
    font->addWidget(edFontHeightPts, 1, 1);
    font->setColumnStretch(0, 1);
    AddFrameWidget(fontRow, 86);

    sGroupBox5 = new QGroupBox(c);
    sGroupBox5->setObjectName(QStringLiteral("sGroupBox5"));
    auto* colour = new QHBoxLayout(sGroupBox5);
    colour->setContentsMargins(6, 4, 6, 4);
    sColorPanel1 = new TsColorPanel(sGroupBox5);
    sColorPanel1->setObjectName(QStringLiteral("sColorPanel1"));
    // Fixes the panel at the size it has after construction, so that the layout does not stretch
    // it.
    sColorPanel1->setFixedSize(sColorPanel1->size());
    sColorPanel1->MainPal()->SetStrings(PaletteWords(PanelPalette()));
    colour->addWidget(sColorPanel1, 1);
    AddFrameWidget(sGroupBox5, 137);

    sGroutline = new QGroupBox(QStringLiteral("Outline"), c);
    sGroutline->setObjectName(QStringLiteral("sGroutline"));
    auto* outline = new QGridLayout(sGroutline);
    outline->setContentsMargins(6, 4, 6, 4);
    // This button shows an outline but, like the others, only toggles itself; sBitoutlineClick
    // carries its state to the shapes.
    sBitoutline = NewToggle("sBitoutline", sGroutline);
    sBitoutline->setIcon(OutlineIcon());
    sLabel2 = new QLabel(QStringLiteral("Color"), sGroutline);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    soutlinecolor = new TFrameColorButton(sGroutline);
    soutlinecolor->setObjectName(QStringLiteral("soutlinecolor"));
    sLabel3 = new QLabel(QStringLiteral("Width"), sGroutline);
    sLabel3->setObjectName(QStringLiteral("sLabel3"));
    soutlinewidth = NewTextEdit("soutlinewidth", kSpacingStep, sGroutline);
    soutlinewidth->setRange(0, 99999);
    soutlinewidth->setFixedWidth(72);
    outline->addWidget(sBitoutline, 0, 0, 2, 1);
    outline->addWidget(sLabel2, 0, 1);
    outline->addWidget(soutlinecolor, 1, 1);
    outline->addWidget(sLabel3, 0, 2);
    outline->addWidget(soutlinewidth, 1, 2);
    AddFrameWidget(sGroutline, 257);

    sGroupBox3 = new QGroupBox(c);
    sGroupBox3->setObjectName(QStringLiteral("sGroupBox3"));
    auto* spacing = new QHBoxLayout(sGroupBox3);
    spacing->setContentsMargins(6, 4, 6, 4);
    sLabel1 = new QLabel(QStringLiteral("Character spacing:"), sGroupBox3);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sSpinEdit1 = NewTextEdit("sSpinEdit1", kSpacingStep, sGroupBox3);
    sSpinEdit1->setFixedWidth(72);
    spacing->addWidget(sLabel1, 1);
    spacing->addWidget(sSpinEdit1);
    AddFrameWidget(sGroupBox3, 322);

    connect(sBitBold, &QToolButton::clicked, this, [this] { sBitBoldClick(); });
    connect(sBitItal, &QToolButton::clicked, this, [this] { sBitItalClick(); });
    connect(sBitUnder, &QToolButton::clicked, this, [this] { sBitUnderClick(); });
    connect(sBitstrike, &QToolButton::clicked, this, [this] { sBitstrikeClick(); });
    // One handler serves the three buttons. The button is captured by value, since the loop
    // variable is gone by the time of a click.
    for (QToolButton* b : {sBitleft, sBitcenter, sBitright})
        connect(b, &QToolButton::clicked, this, [this, b] { sBitcenterClick(b); });
    connect(sBitoutline, &QToolButton::clicked, this, [this] { sBitoutlineClick(); });
    // The callbacks are set after the palette and sizes, so setting the panel up does not call a
    // handler.
    sColorPanel1->OnChange = [this](TsColorPanel*) { sColorPanel1Change(); };
    soutlinecolor->OnChange = [this](TFrameColorButton*) { soutlinecolorChange(); };
    cbbFontName->OnChange = [this](TFontNameBox*) { cbbFontNameChange(); };

    mxSymbolDlg1 = std::make_unique<TmxSymbolDlg>();
    mxSymbolDlg1->SetZoom(false);
    mxSymbolDlg1->SetPanelColor(QColor(0, 0, 128));
    mxSymbolDlg1->SetPanelFontColor(Qt::white);
    mxSymbolDlg1->SetCaption(QStringLiteral("Symbol"));
    mxSymbolDlg1->SetbtnInsert(QStringLiteral("&Insert"));
    mxSymbolDlg1->SetbtnCancel(QStringLiteral("OK"));
}

// Defined here because destroying the dialog's smart pointer needs the complete TmxSymbolDlg type,
// which this file includes.
TfrTextBaseShape::~TfrTextBaseShape() = default;

void TfrTextBaseShape::PlaceDataTable()
{
    // At the right end of the title panel; where the title leaves no room for it (a long
    // title, a long caption in the language in use), on a row of its own under the title.
    QWidget* title = TitlePanel();
    const QLabel* label = TitleLabel();
    const QSize hint = datatable->sizeHint();
    // Right-aligned with a gap of 4, but never left of 110. A panel 250 wide and a box 100 wide
    // give 146; a panel 200 wide would give 96, so 110 is used.
    const int x = std::max(110, title->width() - hint.width() - 4);
    QString shown = label->text();
    // Spaces at the end of the title are not visible and must not push the box onto a second row.
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    const int titleEnd = label->x() + label->fontMetrics().horizontalAdvance(shown) + 6;
    // With the box at 146, a label at 8 and a title 120 wide end at 8 + 120 + 6 = 134, which
    // leaves the box on the right. A title 140 wide ends at 154 and sends it below. isHidden is
    // asked and not isVisible, because the latter is also false while the frame itself is not yet
    // on screen.
    const bool below = !datatable->isHidden() && titleEnd > x;
    // The height is set in both cases, so the panel shrinks back when a shorter title follows a
    // long one.
    title->setFixedHeight(below ? kTitleHeight + hint.height() + 2 : kTitleHeight);
    if (below)
        datatable->setGeometry(label->x(), kTitleHeight, hint.width(), hint.height());
    else
        datatable->setGeometry(x, 3, hint.width(), hint.height());
    // The title label lies in the same panel, and the box has to stay above it to be seen and
    // clicked.
    datatable->raise();
}

void TfrTextBaseShape::resizeEvent(QResizeEvent* e)
{
    // The base handles the new size first; the place of the box is then worked out from the title
    // panel's width.
    TfrShape::resizeEvent(e);
    PlaceDataTable();
}

void TfrTextBaseShape::UpdateControls()
{
    TfrShape::UpdateControls();
    // Without a selection the controls keep what they last showed.
    if (ShapeCount() == 0) return;
    // The captions are fetched at every load and not only in the constructor, so a language
    // changed meanwhile is picked up the next time a shape is shown.
    sGroutline->setTitle(
        ShellLangConstant(QStringLiteral("dlgoutline"), QStringLiteral("Outline")));
    sLabel2->setText(ShellLangConstant(QStringLiteral("dlgcolor"), QStringLiteral("Color")));
    sLabel3->setText(ShellLangConstant(QStringLiteral("dlgwidth"), QStringLiteral("Width")));
    mxSymbolDlg1->SetbtnInsert(
        ShellLangConstant(QStringLiteral("symInsert"), QStringLiteral("&Insert")));
    mxSymbolDlg1->SetCaption(
        ShellLangConstant(QStringLiteral("SymCaption"), QStringLiteral("Symbol")));
    mxSymbolDlg1->SetbtnCancel(ShellLangConstant(QStringLiteral("strBtnOk"), QStringLiteral("OK")));

    // The first text supplies the values shown. Of the others only the face is compared, further
    // below.
    const auto* first = dynamic_cast<const TdtpTextBaseShape*>(GetShape(0));
    if (first) {
        // With one shape the panel takes the colour (its change event meets the updating
        // guard); with several only the swatch, so that no colour reaches the others.
        if (ShapeCount() == 1)
            sColorPanel1->SetCurrentColor(first->FontColor());
        else
            sColorPanel1->sColorSelect()->SetColorValue(first->FontColor());
        soutlinecolor->SetColor(first->FontOutlineColor());
        soutlinecolor->setEnabled(first->FontUseOutline());
        // The colour and the width can be edited only while the outline is on, but both are loaded
        // either way.
        soutlinewidth->setEnabled(first->FontUseOutline());
        soutlinewidth->setValue(double(first->FontOutlineWidth()));
        edFontHeightPts->setValue(double(first->FontHeightPts()));
        sSpinEdit1->setValue(double(first->CharacterSpacing()));
        // Loaded is read back from the edit after setValue and not taken from the shape, so it
        // holds the rounded number that the leaving handler compares with.
        for (TFrameSpinEdit* e : {soutlinewidth, edFontHeightPts, sSpinEdit1})
            e->Loaded = e->value();
        // Bound to a field: Tag 1 and the name of one of the panel's data edits (a Tag of 1
        // alone is also a month text's January).
        datatable->setChecked(first->Tag() == BoundShapeTag &&
                              ContactFieldRowOfEdit(first->Name()) >= 0);
        sBitoutline->setChecked(first->FontUseOutline());
        const TFontStyles style = first->FontStyle();
        sBitBold->setChecked(style & fsBold);
        sBitItal->setChecked(style & fsItalic);
        sBitUnder->setChecked(style & fsUnderline);
        sBitstrike->setChecked(style & fsStrikeOut);
        sBitleft->setChecked(first->Alignment() == taLeftJustify);
        sBitright->setChecked(first->Alignment() == taRightJustify);
        // Exactly one alignment button ends up checked for each of the three alignments.
        sBitcenter->setChecked(first->Alignment() == taCenter);
        cbbFontName->ShowFontName(first->FontName());
        // One text with another face is enough to show a blank in the font box, which
        // cbbFontNameChange does not take for a name.
        for (int32_t i = 1; i < ShapeCount(); ++i) {
            const auto* t = dynamic_cast<const TdtpTextBaseShape*>(GetShape(i));
            if (t && t->FontName() != cbbFontName->FontName())
                cbbFontName->ShowFontName(QStringLiteral(" "));
        }
    }

    // The binding controls, from the state just loaded.
    TfrContactFields* contacts = Host() ? Host()->FrameContactFields() : nullptr;
    // There may be no host, and a host may have no contact panel. Both count as not connected,
    // which disables the check box and hides the field list.
    const bool connected = contacts && contacts->ContactsConnected();
    datatable->setVisible(true);
    datatable->setEnabled(connected);
    // This reads the check box, so the box must have been set from the shape before.
    combpola->setVisible(datatable->isChecked() && connected);
    combpola->setEnabled(datatable->isChecked());
    // The list is built anew at each load, because the captions come from the contact panel and
    // may have changed. Neither clearing nor filling emits activated, so no field is bound by it.
    combpola->clear();
    for (int32_t k = 0; k < ContactFieldCount; ++k) {
        const QString caption = contacts ? contacts->FieldCaption(k) : QString();
        // A field without a caption in the panel gets the one from ContactFieldRows, so every row
        // has a text and the row number stays equal to the field number.
        combpola->addItem(
            caption.isEmpty() ? QString::fromLatin1(ContactFieldRows[size_t(k)].Caption) : caption);
    }
    const TdtpShape* focused = FDocument ? FDocument->FocusedShape() : nullptr;
    // The field is found by the focused shape's name, whatever its Tag. With no focused shape the
    // index is -1 and nothing is selected.
    combpola->setCurrentIndex(focused ? ContactFieldRowOfEdit(focused->Name()) : -1);
    PlaceDataTable();
    // The kinds' frames set their titles after this: the box is placed again once they have.
    QTimer::singleShot(0, this, [this] { PlaceDataTable(); });
}

// ---- binding --------------------------------------------------------------------------------

void TfrTextBaseShape::BindField(int32_t Row)
{
    TdtpShape* focused = FDocument ? FDocument->FocusedShape() : nullptr;
    // Row is used as an index into ContactFieldRows below, so both ends are checked here for all
    // callers.
    if (!focused || Row < 0 || Row >= ContactFieldCount) return;
    TfrContactFields* contacts = Host() ? Host()->FrameContactFields() : nullptr;
    // The name, the Tag and the field's text are changed within one scope.
    const TShapeChangeScope change(*this);
    // The binding is these two values together: the name of the field's edit and the Tag.
    // UpdateControls asks for both before it checks the box.
    focused->SetName(QString::fromLatin1(ContactFieldRows[size_t(Row)].Edit));
    focused->SetTag(BoundShapeTag);
    // Without the database the shape is bound and keeps its text.
    if (contacts && contacts->ContactsConnected()) {
        if (auto* text = dynamic_cast<TdtpTextBaseShape*>(GetShape(0)))
            text->SetText(contacts->FieldText(Row));
        // The contact panel is told which field was bound, once the text has been set.
        contacts->ShowFieldFrame(Row);
    }
}

void TfrTextBaseShape::combpolaSelect()
{
    if (FIsUpdating) return;
    const int32_t row = combpola->currentIndex();
    if (row < 0) return;
    BindField(row);
    // This comes last, once the name and Tag are in place.
    if (FDocument) SetDocument(FDocument);
}

void TfrTextBaseShape::datatableClick()
{
    // Only the user's click binds or unbinds; loading a shape never does.
    if (FIsUpdating || !FDocument) return;
    TdtpShape* focused = FDocument->FocusedShape();
    // Binding changes the focused shape, not the whole selection, so without one there is nothing
    // to do.
    if (!focused || ShapeCount() == 0) return;
    if (datatable->isChecked()) {
        // With no field selected the index is -1 and the first field is bound, so checking the box
        // always leads to a binding.
        BindField(std::max(0, combpola->currentIndex()));
    } else {
        const TShapeChangeScope change(*this);
        // Only the Tag is cleared. The name stays, so the list still finds the same field by it,
        // and checking the box again binds that field.
        focused->SetTag(0);
    }
    SetDocument(FDocument);
}

// ---- font -----------------------------------------------------------------------------------

void TfrTextBaseShape::cbbFontNameChange()
{
    if (FIsUpdating) return;
    // The blank shown for several faces names none.
    const QString name = cbbFontName->FontName().trimmed();
    if (name.isEmpty()) return;
    // The face is remembered for new texts as well as given to the selected ones; the height below
    // is treated alike.
    TextDefaults().DefFontName = name;
    ChangeShapes<TdtpTextBaseShape>([&name](TdtpTextBaseShape& s) { s.SetFontName(name); });
}

void TfrTextBaseShape::edFontHeightPtsChange()
{
    // DontChange is set while the user is typing. Without this test, typing 12 could pass through
    // a height of 1 on the way.
    if (FIsUpdating || DontChange) return;
    const auto v = float(Clamped(edFontHeightPts, MinFontHeightPts, MaxFontHeightPts));
    // The limited height is remembered, not the typed one, so new texts also stay within the
    // limits.
    TextDefaults().DefFontHeightPts = v;
    ChangeShapes<TdtpTextBaseShape>([v](TdtpTextBaseShape& s) { s.SetFontHeightPts(v); });
}

void TfrTextBaseShape::sColorPanel1Change()
{
    // Loading a single text sets the panel's colour and so raises this event; the test keeps it
    // from being written back.
    if (FIsUpdating) return;
    const TColor v = sColorPanel1->Color();
    ChangeShapes<TdtpTextBaseShape>([v](TdtpTextBaseShape& s) { s.SetFontColor(v); });
}

void TfrTextBaseShape::sSpinEdit1Change()
{
    if (FIsUpdating || DontChange) return;
    // The clamp comes after the guards, so loading does not correct a shape and typing is not
    // corrected halfway.
    const auto v = float(Clamped(sSpinEdit1, MinCharacterSpacing, MaxCharacterSpacing));
    ChangeShapes<TdtpTextBaseShape>([v](TdtpTextBaseShape& s) { s.SetCharacterSpacing(v); });
}

// ---- style and alignment ----------------------------------------------------------------------

void TfrTextBaseShape::ChangeFontStyle(uint8_t Style, bool On)
{
    ChangeShapes<TdtpTextBaseShape>([Style, On](TdtpTextBaseShape& s) {
        // The style is read from each shape and only the one flag is changed. Turning underline on
        // for a bold and an italic text gives bold underlined and italic underlined, not one style
        // for both. The casts are needed because the bit operators yield an int.
        const TFontStyles now = s.FontStyle();
        s.SetFontStyle(On ? TFontStyles(now | Style) : TFontStyles(now & ~Style));
    });
}

void TfrTextBaseShape::StyleClick(QToolButton* Button, uint8_t Style)
{
    if (FIsUpdating) return;
    {
        // The inner block closes the scope before the focus moves. Moving it can make a number
        // edit lose the focus, and that edit's leaving handler then runs as a change of its own.
        const TShapeChangeScope change(*this);
        // The button has toggled itself.
        ChangeFontStyle(Style, Button->isChecked());
    }
    ScrollBox()->setFocus();
}

void TfrTextBaseShape::sBitBoldClick()
{
    StyleClick(sBitBold, fsBold);
}
void TfrTextBaseShape::sBitItalClick()
{
    StyleClick(sBitItal, fsItalic);
}
void TfrTextBaseShape::sBitUnderClick()
{
    StyleClick(sBitUnder, fsUnderline);
}
void TfrTextBaseShape::sBitstrikeClick()
{
    StyleClick(sBitstrike, fsStrikeOut);
}

void TfrTextBaseShape::sBitcenterClick(QToolButton* Sender)
{
    if (FIsUpdating || !Sender) return;
    // A sender that is neither the left nor the right button counts as the centre one.
    const TAlignment a = Sender == sBitleft    ? taLeftJustify
                         : Sender == sBitright ? taRightJustify
                                               : taCenter;
    // The buttons are independent toggles, so a click on the one already checked has just
    // unchecked it. Setting all three restores it and clears the others. setChecked does not emit
    // clicked, so this handler is not entered again.
    sBitleft->setChecked(a == taLeftJustify);
    sBitcenter->setChecked(a == taCenter);
    sBitright->setChecked(a == taRightJustify);
    ChangeShapes<TdtpTextBaseShape>([a](TdtpTextBaseShape& s) { s.SetAlignment(a); });
    ScrollBox()->setFocus();
}

// ---- outline ----------------------------------------------------------------------------------

void TfrTextBaseShape::sBitoutlineClick()
{
    if (FIsUpdating) return;
    // The button has already toggled itself, so its state is the new one, and all selected texts
    // receive that same state.
    const bool on = sBitoutline->isChecked();
    ChangeShapes<TdtpTextBaseShape>([on](TdtpTextBaseShape& s) { s.SetFontUseOutline(on); });
    ScrollBox()->setFocus();
}

void TfrTextBaseShape::soutlinecolorChange()
{
    if (FIsUpdating) return;
    const TColor v = soutlinecolor->Color();
    // The shape clears its cache to the outline colour while the outline is drawn (its
    // setter keeps the font colour for a text without outline).
    ChangeShapes<TdtpTextBaseShape>([v](TdtpTextBaseShape& s) { s.SetFontOutlineColor(v); });
}

void TfrTextBaseShape::soutlinewidthChange()
{
    if (FIsUpdating || DontChange) return;
    // The edit itself accepts up to 99999; the limit that counts for the shapes is
    // MaxOutlineWidth, applied here.
    const auto v = float(Clamped(soutlinewidth, 0, MaxOutlineWidth));
    ChangeShapes<TdtpTextBaseShape>([v](TdtpTextBaseShape& s) { s.SetFontOutlineWidth(v); });
}

// ---- the three edits ----------------------------------------------------------------------------

void TfrTextBaseShape::ApplyTextEdit(TFrameSpinEdit* Edit)
{
    // Each property's handler tests the guards itself, so this can be called from any of the
    // paths. An edit that is none of the three is ignored.
    if (Edit == edFontHeightPts)
        edFontHeightPtsChange();
    else if (Edit == soutlinewidth)
        soutlinewidthChange();
    else if (Edit == sSpinEdit1)
        sSpinEdit1Change();
}

void TfrTextBaseShape::TextEditKeyDown(TFrameSpinEdit* Edit, int Key)
{
    if (Key == Qt::Key_Down || Key == Qt::Key_Up || Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Typing 1 and 2 sets the guard twice and changes no shape; Enter then clears it and
        // applies 12.
        DontChange = false;
        // Takes over the typed text as the value before it is applied. If the value had already
        // followed the typing, no change is signalled here, so the explicit call after it is
        // needed.
        Edit->interpretText();
        ApplyTextEdit(Edit);
    } else {
        // Other keys, Tab included, hold changes back until the edit is confirmed, stepped or
        // left.
        DontChange = true;
    }
}

void TfrTextBaseShape::TextSpin(TFrameSpinEdit* Edit, int Direction)
{
    const double step = Edit == edFontHeightPts ? 1 : kSpacingStep;
    // A spin button applies also after typing that was not confirmed; the value change runs
    // the edit's change handler.
    DontChange = false;
    // A spacing of 0.10 with Direction -1 becomes 0.05. At the end of the edit's range setValue
    // changes nothing, and no handler runs.
    Edit->setValue(Edit->value() + Direction * step);
}

bool TfrTextBaseShape::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == edFontHeightPts || Watched == soutlinewidth || Watched == sSpinEdit1) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            // A modifier pressed alone types nothing, so it must not set the guard; otherwise a
            // later value change would be held back without any typing.
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
                key != Qt::Key_Meta)
                TextEditKeyDown(static_cast<TFrameSpinEdit*>(Watched), key);
        }
        // The common edits' guard is the shape frame's own; these edits have this one.
        return TfrBase::eventFilter(Watched, e);
    }
    // Other watched controls go through the shape frame's filter as usual.
    return TfrShape::eventFilter(Watched, e);
}

} // namespace plakora
