/*
 * Links the text controls to the selected outline texts. UpdateControls loads the first selected
 * text into the edit, the mode buttons and the month and year lists, and compares the others with
 * it. The handlers go the other way: typing and inserted symbols meet in edTextExit, the mode
 * buttons rename the texts through SetModeName, and the lists write the first text. FIsUpdating
 * keeps the list and spacing handlers from writing while the frame loads, and FTextDisabled keeps
 * one text from overwriting several differing ones.
 */
#include "frPolygonText.h"

#include "engine/model/dtpDocument.h"
#include "engine/text/dtpPolygonText.h"
#include "panels/dialogs/mxSymbolDlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace plakora {

QStringList LocaleMonthNames()
{
    // A default QLocale is read at each call, so the names follow the application's current
    // default locale. The standalone form is the month's name by itself, without the inflection
    // some languages use inside a full date.
    const QLocale locale;
    QStringList names;
    for (int m = 1; m <= 12; ++m)
        names << locale.standaloneMonthName(m, QLocale::LongFormat);
    return names;
}

// The text wins over Tag. With English names, "March" gives 2 whatever Tag holds; an unknown text
// with Tag 4 gives 4 (May), and with Tag 12 gives -1, which leaves the month list without a
// selection.
int32_t MonthIndexOfText(const QString& Text, int32_t Tag)
{
    const int32_t byName = int32_t(LocaleMonthNames().indexOf(Text));
    if (byName >= 0) return byName;
    return Tag >= 0 && Tag <= 11 ? Tag : -1;
}

// The vector is a copy, so sorting it does not disturb the order of the caller's list.
void StackShapes(std::vector<TdtpShape*> Shapes, float Spacing)
{
    std::stable_sort(Shapes.begin(), Shapes.end(), [](const TdtpShape* a, const TdtpShape* b) {
        return a->DocTop() < b->DocTop();
    });
    // Each bottom is read after that shape has moved, so the shifts add up. With tops 10 and 30,
    // both 5 high, and a spacing of 2, the first ends at 15 and the second goes to 17. A negative
    // spacing makes them overlap: -3 puts the second at 12. An empty list or a single shape is
    // left alone.
    for (size_t i = 1; i < Shapes.size(); ++i)
        Shapes[i]->SetDocTop(Shapes[i - 1]->DocBottom() + Spacing);
}

TfrPolygonText::TfrPolygonText(QWidget* Parent) : TfrTextBaseShape(Parent)
{
    setObjectName(QStringLiteral("frPolygonText"));
    QWidget* c = Content();

    // The calendar modes: set on the title panel, hidden in the frame's design.
    sText1 = new QRadioButton(QStringLiteral("Text"), TitlePanel());
    sText1->setObjectName(QStringLiteral("sText1"));
    sMonth1 = new QRadioButton(QStringLiteral("Month"), TitlePanel());
    sMonth1->setObjectName(QStringLiteral("sMonth1"));
    sYear1 = new QRadioButton(QStringLiteral("Year"), TitlePanel());
    sYear1->setObjectName(QStringLiteral("sYear1"));
    for (QRadioButton* b : {sText1, sMonth1, sYear1})
        b->hide();

    auto* textRow = new QWidget(c);
    auto* text = new QHBoxLayout(textRow);
    text->setContentsMargins(4, 0, 4, 0);
    edText = new QLineEdit(textRow);
    edText->setObjectName(QStringLiteral("edText"));
    sComboMonth1 = new QComboBox(textRow);
    sComboMonth1->setObjectName(QStringLiteral("sComboMonth1"));
    sComboMonth1->setAccessibleName(QStringLiteral("Month"));
    sComboMonth1->hide();
    sComboYear1 = new QComboBox(textRow);
    sComboYear1->setObjectName(QStringLiteral("sComboYear1"));
    sComboYear1->setAccessibleName(QStringLiteral("Year"));
    sComboYear1->hide();
    text->addWidget(edText, 1);
    text->addWidget(sComboMonth1, 1);
    text->addWidget(sComboYear1, 1);
    // The button was made hidden by the base frame. Changing the parent of a widget hides it as
    // well, so show() has to come after setParent().
    symbolbutton->setParent(textRow);
    symbolbutton->show();
    text->addWidget(symbolbutton);
    AddFrameWidget(textRow, 8);

    auto* spacingRow = new QWidget(c);
    auto* spacing = new QHBoxLayout(spacingRow);
    spacing->setContentsMargins(8, 0, 4, 0);
    lbSpacing = new QLabel(QStringLiteral("Space between lines"), spacingRow);
    lbSpacing->setObjectName(QStringLiteral("lbSpacing"));
    odstep = new QDoubleSpinBox(spacingRow);
    odstep->setObjectName(QStringLiteral("odstep"));
    odstep->setRange(-3, 10);
    odstep->setSingleStep(0.1);
    odstep->setDecimals(1);
    // Without keyboard tracking a typed value is reported once it is confirmed, so typing 10 does
    // not first stack the shapes at a spacing of 1.
    odstep->setKeyboardTracking(false);
    odstep->setFixedWidth(62);
    spacing->addWidget(lbSpacing, 1);
    spacing->addWidget(odstep);
    spacingRow->hide();
    AddFrameWidget(spacingRow, 30);

    // Only the user's typing applies; loading the edit does not.
    connect(edText, &QLineEdit::textEdited, this, [this] { edTextExit(); });
    // This signal also fires when the code fills the list or selects a row, so both list handlers
    // have to test FIsUpdating themselves. The clicked signals of the mode buttons come only from
    // a click, not from setChecked.
    connect(sComboMonth1, &QComboBox::currentIndexChanged, this, [this] { sComboMonth1Change(); });
    connect(sComboYear1, &QComboBox::currentIndexChanged, this, [this] { sComboYear1Change(); });
    connect(sText1, &QRadioButton::clicked, this, [this] { sText1Click(); });
    connect(sMonth1, &QRadioButton::clicked, this, [this] { sMonth1Click(); });
    connect(sYear1, &QRadioButton::clicked, this, [this] { sYear1Click(); });
    connect(symbolbutton, &QToolButton::clicked, this, [this] { symbolbuttonClick(); });
    connect(odstep, &QDoubleSpinBox::valueChanged, this, [this] { odstepChange(); });
    // The base constructor has already made the dialog and runs first, so the callback can be set
    // here.
    mxSymbolDlg1->SetOnInsertSymbol(
        [this](Tfrm_Symbols*, const QFont&, QChar Chr) { mxSymbolDlg1InsertSymbol(Chr); });
}

void TfrPolygonText::UpdateControls()
{
    // The base goes first: it loads the font, colour and binding controls. This class then adds
    // the title and the text, and leaves everything as it is when nothing is selected.
    TfrTextBaseShape::UpdateControls();
    if (ShapeCount() == 0) return;
    QString caption =
        Host() ? Host()->FrameActionCaption(QStringLiteral("acShapeAddPolygonText")) : QString();
    if (caption.isEmpty()) caption = QStringLiteral("Add Text");
    // Three selected texts with the fallback caption give "Add Text (3)".
    TitleLabel()->setText(
        ShapeCount() == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(ShapeCount()));

    if (const auto* first = dynamic_cast<const TdtpPolygonText*>(GetShape(0))) {
        // The same text keeps the caret where the user has it.
        if (edText->text() != first->Text()) edText->setText(first->Text());
        const bool month = first->Name() == QLatin1String("Month");
        const bool year = first->Name() == QLatin1String("Year");
        sText1->setChecked(first->Name() == QLatin1String("Text"));
        sMonth1->setChecked(month);
        sYear1->setChecked(year);
        sComboMonth1->setVisible(month);
        sComboYear1->setVisible(year);
        edText->setVisible(!month && !year);
        if (month) {
            // The list is filled at the first month text and then kept, as is the year list below.
            // Filling an empty list selects its first row, and that signal must not reach the
            // shape.
            if (sComboMonth1->count() == 0) sComboMonth1->addItems(LocaleMonthNames());
            sComboMonth1->setCurrentIndex(MonthIndexOfText(first->Text(), first->Tag()));
        }
        if (year) {
            if (sComboYear1->count() == 0)
                for (int y = 2000; y <= 2099; ++y)
                    sComboYear1->addItem(QString::number(y));
            // findText gives -1 for a text that is not a year from 2000 to 2099. The list then
            // shows no selection and the shape keeps its text.
            sComboYear1->setCurrentIndex(sComboYear1->findText(first->Text()));
        }
    }
    // One text that differs from the first is enough to empty and disable the edit. Shapes that
    // are not polygon texts are passed over.
    for (int32_t i = 1; i < ShapeCount(); ++i)
        if (const auto* t = dynamic_cast<const TdtpPolygonText*>(GetShape(i));
            t && t->Text() != edText->text()) {
            edText->clear();
            FTextDisabled = true;
        }
    edText->setEnabled(!FTextDisabled);
    // Symbols go into the edit: none while it is disabled.
    symbolbutton->setEnabled(!FTextDisabled);

    // Stacking is offered only when every selected shape is exactly a TdtpPolygonText. The class
    // is compared for equality, so a shape of a derived class keeps the row hidden, which a
    // dynamic_cast would not do.
    bool stack = ShapeCount() >= 2;
    for (int32_t i = 0; i < ShapeCount() && stack; ++i)
        stack = GetShape(i)->ClassType() == TdtpPolygonText::StaticClass();
    // The parent is the whole row, so the label is shown and hidden with the edit.
    odstep->parentWidget()->setVisible(stack);
}

void TfrPolygonText::edTextExit()
{
    // A disabled edit has been cleared, and applying it would empty every selected text.
    if (FTextDisabled) return;
    const QString text = edText->text();
    ChangeShapes<TdtpPolygonText>([&text](TdtpPolygonText& s) { s.SetText(text); });
}

void TfrPolygonText::sComboMonth1Change()
{
    // An index below 0 means no row is selected, as after clearing or an unknown month, and the
    // text then stays.
    if (FIsUpdating || sComboMonth1->currentIndex() < 0) return;
    // The month is its name: Tag stays what it is (Tag 1 binds a text to a contact field).
    if (auto* first = dynamic_cast<TdtpPolygonText*>(GetShape(0))) {
        const TShapeChangeScope change(*this);
        first->SetText(sComboMonth1->currentText());
    }
}

void TfrPolygonText::sComboYear1Change()
{
    if (FIsUpdating || sComboYear1->currentIndex() < 0) return;
    if (auto* first = dynamic_cast<TdtpPolygonText*>(GetShape(0))) {
        const TShapeChangeScope change(*this);
        first->SetText(sComboYear1->currentText());
    }
}

// The name is what stores the mode: UpdateControls compares it with "Text", "Month" and "Year" to
// choose which control to show. All selected polygon texts are renamed.
void TfrPolygonText::SetModeName(const char* Name)
{
    const QString name = QString::fromLatin1(Name);
    ChangeShapes<TdtpPolygonText>([&name](TdtpPolygonText& s) { s.SetName(name); });
}

void TfrPolygonText::sText1Click()
{
    SetModeName("Text");
}

void TfrPolygonText::sMonth1Click()
{
    if (FIsUpdating) return;
    // This scope spans both the renaming and the new text, and sComboMonth1Change opens its own
    // inside it.
    const TShapeChangeScope change(*this);
    SetModeName("Month");
    // The first text takes the month selected in the list. With none selected, only the name
    // changes.
    sComboMonth1Change();
}

void TfrPolygonText::sYear1Click()
{
    if (FIsUpdating) return;
    const TShapeChangeScope change(*this);
    SetModeName("Year");
    sComboYear1Change();
}

void TfrPolygonText::symbolbuttonClick()
{
    // The dialog opens in the first text's font, so that the symbols on offer are those of that
    // face.
    if (const auto* first = dynamic_cast<const TdtpTextBaseShape*>(GetShape(0)))
        mxSymbolDlg1->SetFontName(first->FontName());
    mxSymbolDlg1->Execute();
}

void TfrPolygonText::mxSymbolDlg1InsertSymbol(QChar Chr)
{
    if (FTextDisabled) return;
    // The symbol goes to the end of the text, not to the caret. setText does not emit textEdited,
    // so the change has to be applied by an explicit call.
    edText->setText(edText->text() + Chr);
    edTextExit();
}

void TfrPolygonText::odstepChange()
{
    if (FIsUpdating || !FDocument) return;
    const float spacing = float(odstep->value());
    const TShapeChangeScope change(*this);
    // StackShapes receives a copy of the selection, so the order of FShapes, and with it which
    // shape counts as the first, stays the same.
    StackShapes(FShapes, spacing);
}

} // namespace plakora
