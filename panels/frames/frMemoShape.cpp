/*
 * Edits the text of the selected memos together with their word wrap, auto-size, line height and
 * alignment. UpdateControls loads the first memo, shows a blank text box when the texts differ,
 * and records in FShownText what the box holds. eventFilter calls re1TextExit after keys and on
 * leaving the box, and a write happens only when the box no longer matches FShownText. Line breaks
 * are a single LF in the box and CR LF in the text written to the shapes, so both directions
 * convert. The line height has its own guard, DontChange, held while its change is being applied.
 */
#include "frMemoShape.h"

#include "engine/text/dtpPolygonText.h"
#include "platform/core/FlagScope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// A stored text with its CR LF (or lone CR) line breaks as the box shows them.
QString BoxText(const QString& Text)
{
    QString s = Text;
    // The pair has to go first: replacing single CRs first would turn CR LF into two line breaks.
    // "a", CR LF, "b", CR, "c" comes out as three lines.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

} // namespace

// Turns the edit's value into a line-height factor: -3 gives 0.7, 0 gives 1.0 and 10 gives 2.0.
// Values above the maximum are cut to it and a value that is not finite counts as 0, so factor 1.
// The lower limit is not applied here; the edit's range keeps it.
float TfrMemoShape::LineHeightOfEdit(double Value)
{
    const double v = std::isfinite(Value) ? std::min(Value, MaxLineHeightEdit) : 0;
    return float(v / 10 + 1);
}

// The inverse of LineHeightOfEdit, without limits or rounding. A factor of 1.24 gives about 2.4,
// which the edit, having no decimals, shows as 2.
double TfrMemoShape::EditOfLineHeight(float LineHeight)
{
    return (double(LineHeight) - 1) * 10;
}

TfrMemoShape::TfrMemoShape(QWidget* Parent) : TfrTextBaseShape(Parent)
{
    setObjectName(QStringLiteral("frMemoShape"));
    QWidget* c = Content();
    sGroupBox3->hide();

    reText = new QPlainTextEdit(c);
    reText->setObjectName(QStringLiteral("reText"));
    reText->setFixedHeight(80);
    reText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of entering a tab character, and the loss of focus
    // then runs re1TextExit.
    reText->setTabChangesFocus(true);
    QPalette pal = reText->palette();
    // Black on white is set explicitly, so the box looks the same under a dark application
    // palette.
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    reText->setPalette(pal);
    reText->installEventFilter(this);
    AddFrameWidget(reText, 6);

    auto* optionRow = new QWidget(c);
    auto* options = new QGridLayout(optionRow);
    options->setContentsMargins(8, 0, 4, 0);
    lbLineHeight = new QLabel(QStringLiteral("Line Height"), optionRow);
    lbLineHeight->setObjectName(QStringLiteral("lbLineHeight"));
    sLineHeightEdit1 = new QDoubleSpinBox(optionRow);
    sLineHeightEdit1->setObjectName(QStringLiteral("sLineHeightEdit1"));
    sLineHeightEdit1->setDecimals(0);
    sLineHeightEdit1->setSingleStep(1);
    sLineHeightEdit1->setRange(MinLineHeightEdit, MaxLineHeightEdit);
    // A typed value applies when confirmed; the arrows and spin buttons at once.
    sLineHeightEdit1->setKeyboardTracking(false);
    sLineHeightEdit1->setFixedWidth(62);
    chbWordWrap = new QCheckBox(QStringLiteral("WordWrap"), optionRow);
    chbWordWrap->setObjectName(QStringLiteral("chbWordWrap"));
    chbAutoSize = new QCheckBox(QStringLiteral("AutoSize"), optionRow);
    chbAutoSize->setObjectName(QStringLiteral("chbAutoSize"));
    lbAlignment = new QLabel(QStringLiteral("Alignment:"), optionRow);
    lbAlignment->setObjectName(QStringLiteral("lbAlignment"));
    lbAlignment->hide();
    cbbAlignment = new QComboBox(optionRow);
    cbbAlignment->setObjectName(QStringLiteral("cbbAlignment"));
    // The index is cast to TAlignment and loaded from it, so the order of these entries must match
    // that enumeration. The list is hidden but still loaded and connected.
    cbbAlignment->addItems(
        {QStringLiteral("LeftJustify"), QStringLiteral("RightJustify"), QStringLiteral("Center")});
    cbbAlignment->hide();
    options->addWidget(lbLineHeight, 0, 0);
    options->addWidget(sLineHeightEdit1, 0, 1);
    options->addWidget(chbWordWrap, 1, 0, 1, 2);
    options->addWidget(chbAutoSize, 2, 0, 1, 2);
    options->addWidget(lbAlignment, 3, 0);
    options->addWidget(cbbAlignment, 3, 1);
    options->setColumnStretch(2, 1);
    AddFrameWidget(optionRow, 393);

    connect(sLineHeightEdit1, &QDoubleSpinBox::valueChanged, this,
            [this] { sLineHeightEdit1Change(); });
    connect(chbWordWrap, &QCheckBox::clicked, this, [this] { chbWordWrapClick(); });
    connect(chbAutoSize, &QCheckBox::clicked, this, [this] { chbAutoSizeClick(); });
    connect(cbbAlignment, &QComboBox::currentIndexChanged, this, [this] { cbbAlignmentChange(); });
}

void TfrMemoShape::UpdateControls()
{
    TfrTextBaseShape::UpdateControls();
    if (ShapeCount() == 0) return;
    QString caption =
        Host() ? Host()->FrameActionCaption(QStringLiteral("acShapeAddMemo")) : QString();
    if (caption.isEmpty()) caption = QStringLiteral("Add Memo Shape");
    TitleLabel()->setText(
        ShapeCount() == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(ShapeCount()));
    const auto* first = dynamic_cast<const TdtpPolygonMemo*>(GetShape(0));
    if (!first) return;
    // Memos of differing texts show a blank box.
    QString shown = BoxText(first->Text());
    for (int32_t i = 1; i < ShapeCount(); ++i)
        if (const auto* m = dynamic_cast<const TdtpPolygonMemo*>(GetShape(i));
            m && BoxText(m->Text()) != shown)
            shown.clear();
    // The same text keeps the caret and the scroll position where the user has them.
    if (reText->toPlainText() != shown) reText->setPlainText(shown);
    // Recorded for a blanked box too: leaving it untouched matches this empty text, and the
    // differing memos keep their texts.
    FShownText = shown;
    if (!DontChange) sLineHeightEdit1->setValue(EditOfLineHeight(first->LineHeight()));
    chbWordWrap->setChecked(first->WordWrap());
    cbbAlignment->setCurrentIndex(first->Alignment());
    chbAutoSize->setChecked(first->AutoSize());
}

void TfrMemoShape::re1TextExit()
{
    if (FIsUpdating) return;
    const QString box = reText->toPlainText();
    // Key releases that change nothing, such as those of the arrow keys, end here.
    if (box == FShownText) return;
    // Updated before the shapes are changed, so a focus loss following the key release finds
    // nothing new to write.
    FShownText = box;
    QString text = box;
    text.replace(u'\n', QStringLiteral("\r\n"));
    ChangeShapes<TdtpPolygonMemo>([&text](TdtpPolygonMemo& s) { s.SetText(text); });
}

void TfrMemoShape::sLineHeightEdit1Change()
{
    if (FIsUpdating || DontChange) return;
    // Covers the whole handler, so a reload during ChangeShapes skips the edit in UpdateControls,
    // and a further value signal returns at the test above.
    const TFlagScope guard(DontChange);
    const float factor = LineHeightOfEdit(sLineHeightEdit1->value());
    ChangeShapes<TdtpPolygonMemo>([factor](TdtpPolygonMemo& s) {
        s.ChangeLineHeight(factor);
        // The spacing is lowered and set back to exactly what it was (a relayout of the
        // words), so it cannot drift.
        const float spacing = s.WordSpacing();
        s.SetWordSpacing(spacing - 0.01f);
        s.SetWordSpacing(spacing);
    });
}

void TfrMemoShape::chbWordWrapClick()
{
    const bool on = chbWordWrap->isChecked();
    ChangeShapes<TdtpPolygonMemo>([on](TdtpPolygonMemo& s) { s.SetWordWrap(on); });
}

void TfrMemoShape::chbAutoSizeClick()
{
    const bool on = chbAutoSize->isChecked();
    ChangeShapes<TdtpPolygonMemo>([on](TdtpPolygonMemo& s) { s.SetAutoSize(on); });
}

void TfrMemoShape::cbbAlignmentChange()
{
    const int32_t index = cbbAlignment->currentIndex();
    // Without a selection the index is -1, which is no alignment.
    if (index < 0) return;
    ChangeShapes<TdtpPolygonMemo>(
        [index](TdtpPolygonMemo& s) { s.SetAlignment(TAlignment(index)); });
}

bool TfrMemoShape::eventFilter(QObject* Watched, QEvent* e)
{
    // The release is used and not the press, because the filter runs before the box handles an
    // event: on a press the text would still lack the new character. FocusOut catches changes made
    // without a key, such as a paste by mouse. The event is passed on in either case.
    if (Watched == reText && (e->type() == QEvent::KeyRelease || e->type() == QEvent::FocusOut))
        re1TextExit();
    return TfrTextBaseShape::eventFilter(Watched, e);
}

} // namespace plakora
