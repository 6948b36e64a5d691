/*
 * Shows the selected text shapes in a few controls and writes the user's changes back to them.
 * UpdateControls carries data from the shapes to the controls, and the handlers connected in the
 * constructor carry it back through ChangeShapes. The first shape supplies the shown values, but
 * differing texts leave the edit blank. The edit's modified flag links both directions: a refresh
 * clears it, and edTextExit writes only when it is set.
 */
#include "frTextShape.h"

#include "engine/model/dtpShellServices.h"
#include "engine/text/dtpTextShape.h"
#include "panels/ItemCount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace plakora {

TfrTextShape::TfrTextShape(QWidget* Parent) : TfrTextBaseShape(Parent)
{
    setObjectName(QStringLiteral("frTextShape"));
    QWidget* c = Content();

    auto* textRow = new QWidget(c);
    auto* text = new QGridLayout(textRow);
    text->setContentsMargins(4, 0, 4, 0);
    Label11 = new QLabel(QStringLiteral("Text:"), textRow);
    Label11->setObjectName(QStringLiteral("Label11"));
    edText = new QLineEdit(textRow);
    edText->setObjectName(QStringLiteral("edText"));
    text->addWidget(Label11, 0, 0);
    text->addWidget(edText, 1, 0);
    AddFrameWidget(textRow, 6);

    auto* optionRow = new QWidget(c);
    auto* options = new QGridLayout(optionRow);
    options->setContentsMargins(8, 0, 4, 0);
    chbAutoSize = new QCheckBox(QStringLiteral("AutoSize"), optionRow);
    chbAutoSize->setObjectName(QStringLiteral("chbAutoSize"));
    lbAlignment = new QLabel(QStringLiteral("Alignment:"), optionRow);
    lbAlignment->setObjectName(QStringLiteral("lbAlignment"));
    lbAlignment->hide();
    cbbAlignment = new QComboBox(optionRow);
    cbbAlignment->setObjectName(QStringLiteral("cbbAlignment"));
    // The row index is cast to TAlignment on a change and set from it on a refresh, so the item
    // order must match its numbering. Filling the list selects row 0, which reaches no handler
    // because the signal is connected further down.
    cbbAlignment->addItems(
        {QStringLiteral("LeftJustify"), QStringLiteral("RightJustify"), QStringLiteral("Center")});
    cbbAlignment->hide();
    options->addWidget(chbAutoSize, 0, 0);
    options->addWidget(lbAlignment, 1, 0);
    options->addWidget(cbbAlignment, 1, 1);
    AddFrameWidget(optionRow, 204);

    // Enter, or leaving the edit after typing: an edit the user did not change writes nothing
    // (several differing texts show it blank, and that blank must not reach them).
    connect(edText, &QLineEdit::editingFinished, this, [this] { edTextExit(); });
    // clicked is emitted for user action and not by setChecked, so a refresh does not write
    // auto-size back.
    connect(chbAutoSize, &QCheckBox::clicked, this, [this] { chbAutoSizeClick(); });
    connect(cbbAlignment, &QComboBox::currentIndexChanged, this, [this] { cbbAlignmentChange(); });
}

void TfrTextShape::UpdateControls()
{
    TfrTextBaseShape::UpdateControls();
    if (ShapeCount() == 0) return;
    TitleLabel()->setText(
        ShapeCount() == 1
            ? ShellLangConstant(QStringLiteral("strTextShape"), QStringLiteral("Text shape"))
            : TitleWithItemCount(
                  ShellLangConstant(QStringLiteral("strTextShapes"), QStringLiteral("Text shapes")),
                  ShapeCount()));
    const auto* first = dynamic_cast<const TdtpTextShape*>(GetShape(0));
    if (!first) return;
    // Texts A, B, A end up blank: B clears the string, and the last A differs from the blank too.
    QString shown = first->Text();
    for (int32_t i = 1; i < ShapeCount(); ++i)
        if (const auto* t = dynamic_cast<const TdtpTextShape*>(GetShape(i));
            t && t->Text() != shown)
            shown.clear();
    // The same text keeps the caret where the user has it.
    if (edText->text() != shown) edText->setText(shown);
    // setText resets the flag itself, but it is skipped when the text is unchanged, so the flag
    // must be cleared here as well.
    edText->setModified(false);
    chbAutoSize->setChecked(first->AutoSize());
    cbbAlignment->setCurrentIndex(first->Alignment());
}

void TfrTextShape::edTextExit()
{
    if (FIsUpdating || !edText->isModified()) return;
    // Cleared before the write, so a further editingFinished, as when Enter is followed by leaving
    // the edit, applies nothing.
    edText->setModified(false);
    const QString text = edText->text();
    ChangeShapes<TdtpTextShape>([&text](TdtpTextShape& s) { s.SetText(text); });
}

void TfrTextShape::chbAutoSizeClick()
{
    const bool on = chbAutoSize->isChecked();
    ChangeShapes<TdtpTextShape>([on](TdtpTextShape& s) { s.SetAutoSize(on); });
}

void TfrTextShape::cbbAlignmentChange()
{
    const int32_t index = cbbAlignment->currentIndex();
    // An index of -1 means that no row is selected, so there is no alignment to write.
    if (index < 0) return;
    ChangeShapes<TdtpTextShape>([index](TdtpTextShape& s) { s.SetAlignment(TAlignment(index)); });
}

} // namespace plakora
