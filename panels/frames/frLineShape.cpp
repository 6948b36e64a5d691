/*
 * Edits the width of the selected lines and the style, width and length of their two arrow heads.
 * UpdateControls loads the first line and then blanks the line width or an arrow style that
 * another selected line does not share. The handlers are thin: the style lists go through
 * ArrowStyleChange and the four arrow sizes through ArrowSizeChange, with the arrow index telling
 * the ends apart. Loading the controls raises the same signals as the user does, so FIsUpdating
 * has to be tested before anything is written to the shapes.
 */
#include "frLineShape.h"

#include "engine/shapes/dtpLineShape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace plakora {

namespace {

constexpr double kMaxLineWidth = 20; // mm
constexpr double kMaxArrowSize = 10; // mm

// Builds a millimetre edit running from 0 to Max in steps of 0.1. The object name is plain Latin-1
// text and is the same as the member's name at the places that call this.
QDoubleSpinBox* NewSizeEdit(const char* Name, double Max, QWidget* Parent)
{
    auto* e = new QDoubleSpinBox(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setRange(0, Max);
    e->setSingleStep(0.1);
    e->setDecimals(1);
    // A typed value applies when confirmed (Enter, leaving the edit, the arrows): one step.
    e->setKeyboardTracking(false);
    return e;
}

// Builds the style list for one end. An entry's index is used directly as the arrow style, both
// when loading and when applying, so "Diamond" at index 4 stands for style 4 and the order of the
// entries must stay in step with the enumeration.
QComboBox* NewStyleList(const char* Name, QWidget* Parent)
{
    auto* b = new QComboBox(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    // The style names are texts of the language files.
    b->setProperty("lngItems", true);
    // In the order of the arrow styles, asNoArrow to asRectangleArrow.
    b->addItems({QStringLiteral("No Arrow"), QStringLiteral("Arrow"), QStringLiteral("Open Arrow"),
                 QStringLiteral("Stealth Arrow"), QStringLiteral("Diamond"), QStringLiteral("Oval"),
                 QStringLiteral("Rectangle")});
    return b;
}

// Gives the text used to compare two widths at the precision the edit shows. Widths of 0.98 and
// 1.02 both give "1.0" and count as equal, while 1.02 and 1.08 give "1.0" and "1.1" and count as
// different.
QString OneDecimal(float V)
{
    return QString::asprintf("%3.1f", double(V));
}

} // namespace

TfrLineShape::TfrLineShape(QWidget* Parent) : TfrPolygonShape(Parent)
{
    setObjectName(QStringLiteral("frLineShape"));
    // The polygon frame's constructor has already made this box, so it can be hidden here; the
    // base goes on loading it, which needs the pointer to stay valid.
    chbPreserveAspect->hide();
    sGroupBox3 = new QGroupBox(Content());
    sGroupBox3->setObjectName(QStringLiteral("sGroupBox3"));
    auto* grid = new QGridLayout(sGroupBox3);
    // Hint is optional; without one the label gets no tool tip.
    auto label = [this](const char* Name, const char* Caption, const char* Hint = nullptr) {
        auto* l = new QLabel(QString::fromLatin1(Caption), sGroupBox3);
        l->setObjectName(QString::fromLatin1(Name));
        if (Hint) l->setToolTip(QString::fromLatin1(Hint));
        return l;
    };
    edLineWidth = NewSizeEdit("edLineWidth", kMaxLineWidth, sGroupBox3);
    cbbArrow1Style = NewStyleList("cbbArrow1Style", sGroupBox3);
    cbbArrow2Style = NewStyleList("cbbArrow2Style", sGroupBox3);
    edArrow1Width = NewSizeEdit("edArrow1Width", kMaxArrowSize, sGroupBox3);
    edArrow2Width = NewSizeEdit("edArrow2Width", kMaxArrowSize, sGroupBox3);
    edArrow1Length = NewSizeEdit("edArrow1Length", kMaxArrowSize, sGroupBox3);
    edArrow2Length = NewSizeEdit("edArrow2Length", kMaxArrowSize, sGroupBox3);
    grid->addWidget(label("lbLineWidth", "Line width [mm]:"), 0, 0, 1, 3);
    grid->addWidget(edLineWidth, 0, 3, 1, 2);
    grid->addWidget(label("lbArrow1", "Arrow 1"), 1, 0);
    grid->addWidget(cbbArrow1Style, 1, 1, 1, 4);
    grid->addWidget(label("lbArrow1Width", "W", "Width of the arrow head [mm]"), 2, 1);
    grid->addWidget(edArrow1Width, 2, 2);
    grid->addWidget(label("lbArrow1Length", "L", "Length of the arrow head [mm]"), 2, 3);
    grid->addWidget(edArrow1Length, 2, 4);
    grid->addWidget(label("lbArrow2", "Arrow 2"), 3, 0);
    grid->addWidget(cbbArrow2Style, 3, 1, 1, 4);
    grid->addWidget(label("lbArrow2Width", "W", "Width of the arrow head [mm]"), 4, 1);
    grid->addWidget(edArrow2Width, 4, 2);
    grid->addWidget(label("lbArrow2Length", "L", "Length of the arrow head [mm]"), 4, 3);
    grid->addWidget(edArrow2Length, 4, 4);
    AddFrameWidget(sGroupBox3, 327);

    // One member pointer serves all five edits; auto can deduce it because valueChanged has a
    // single overload.
    const auto changed = &QDoubleSpinBox::valueChanged;
    connect(edLineWidth, changed, this, [this] { edLineWidth2Exit(); });
    connect(edArrow1Width, changed, this, [this] { edArrow1Width2Exit(); });
    connect(edArrow2Width, changed, this, [this] { edArrow2Width2Exit(); });
    connect(edArrow1Length, changed, this, [this] { edArrow1Leng2thExit(); });
    connect(edArrow2Length, changed, this, [this] { edArrow2Le3ngthExit(); });
    connect(cbbArrow1Style, &QComboBox::currentIndexChanged, this,
            [this] { cbbArrow1StyleChange(); });
    connect(cbbArrow2Style, &QComboBox::currentIndexChanged, this,
            [this] { cbbArrow2StyleChange(); });
}

void TfrLineShape::UpdateControls()
{
    TfrPolygonShape::UpdateControls();
    const auto* first = dynamic_cast<const TdtpLineShape*>(GetShape(0));
    if (!first) return;
    // Arrows are counted from 0 in the shape and from 1 in the panel: arrow 0 fills the "Arrow 1"
    // controls and arrow 1 the "Arrow 2" controls.
    const TdtpArrow* a0 = first->GetArrow(0);
    const TdtpArrow* a1 = first->GetArrow(1);
    edLineWidth->setValue(double(first->LineWidth()));
    cbbArrow1Style->setCurrentIndex(a0->Style());
    cbbArrow2Style->setCurrentIndex(a1->Style());
    edArrow1Width->setValue(double(a0->Width()));
    edArrow2Width->setValue(double(a1->Width()));
    edArrow1Length->setValue(double(a0->Length()));
    edArrow2Length->setValue(double(a1->Length()));
    // Values the lines do not share are blanked.
    for (int32_t i = 1; i < ShapeCount(); ++i) {
        const auto* line = dynamic_cast<const TdtpLineShape*>(GetShape(i));
        // Shapes of another class in the selection have no line values and take no part in the
        // comparison.
        if (!line) continue;
        // clear empties the text of the edit but not its value, which is why edLineWidth2Exit
        // looks at the text.
        if (OneDecimal(line->LineWidth()) != OneDecimal(first->LineWidth())) edLineWidth->clear();
        // The comparison is with the list itself: once it stands at -1, the style of a further
        // line differs too and the list stays unselected.
        if (line->GetArrow(0)->Style() != cbbArrow1Style->currentIndex())
            cbbArrow1Style->setCurrentIndex(-1);
        if (line->GetArrow(1)->Style() != cbbArrow2Style->currentIndex())
            cbbArrow2Style->setCurrentIndex(-1);
    }
}

void TfrLineShape::edLineWidth2Exit()
{
    // A blanked edit (the lines differ) applies nothing until the user types a width.
    if (FIsUpdating || edLineWidth->cleanText().trimmed().isEmpty()) return;
    const auto v = float(edLineWidth->value());
    ChangeShapes<TdtpLineShape>([v](TdtpLineShape& s) { s.SetLineWidth(v); });
}

void TfrLineShape::ArrowStyleChange(int32_t Index, QComboBox* Box)
{
    // A list without a selection (the lines differ) applies nothing.
    const int style = Box->currentIndex();
    // The bounds also protect the cast below: the index -1 of an unselected list would otherwise
    // be stored as a style.
    if (FIsUpdating || style < asNoArrow || style > asRectangleArrow) return;
    ChangeShapes<TdtpLineShape>([Index, style](TdtpLineShape& s) {
        if (TdtpArrow* a = s.GetArrow(Index)) a->SetStyle(TdtpArrowStyle(style));
    });
}

// Serves the four size edits: Index picks the end of the line, and Width picks between the head's
// width (true) and its length (false).
void TfrLineShape::ArrowSizeChange(int32_t Index, bool Width, QDoubleSpinBox* Edit)
{
    if (FIsUpdating) return;
    const auto v = float(Edit->value());
    ChangeShapes<TdtpLineShape>([Index, Width, v](TdtpLineShape& s) {
        TdtpArrow* a = s.GetArrow(Index);
        // A line without an arrow at this index is left unchanged, as in ArrowStyleChange.
        if (!a) return;
        if (Width)
            a->SetWidth(v);
        else
            a->SetLength(v);
    });
}

void TfrLineShape::cbbArrow1StyleChange()
{
    ArrowStyleChange(0, cbbArrow1Style);
}
void TfrLineShape::cbbArrow2StyleChange()
{
    ArrowStyleChange(1, cbbArrow2Style);
}
void TfrLineShape::edArrow1Width2Exit()
{
    ArrowSizeChange(0, true, edArrow1Width);
}
void TfrLineShape::edArrow2Width2Exit()
{
    ArrowSizeChange(1, true, edArrow2Width);
}
void TfrLineShape::edArrow1Leng2thExit()
{
    ArrowSizeChange(0, false, edArrow1Length);
}
void TfrLineShape::edArrow2Le3ngthExit()
{
    ArrowSizeChange(1, false, edArrow2Length);
}

} // namespace plakora
