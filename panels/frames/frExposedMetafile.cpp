/*
 * Shows and changes the aspect-ratio setting of the selected metafiles, and carries a second set
 * of controls for an overriding pen and brush in a hidden, disabled panel. That panel is still
 * loaded and connected like the visible box, so its members are valid to use. UpdateControls
 * copies the first shape's values into the controls; a handler reads one control and sends that
 * one property to the shapes through ChangeShapes. Pen and brush parts are changed by copying the
 * shape's whole pen or brush, altering one field and setting it back.
 */
#include "frExposedMetafile.h"

#include "FrameColorButton.h"

#include "engine/shapes/dtpExposedMetafile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <cmath>

namespace plakora {

TfrExposedMetafile::TfrExposedMetafile(QWidget* Parent) : TfrShape(Parent)
{
    setObjectName(QStringLiteral("frExposedMetafile"));
    auto* box = new QGroupBox(Content());
    box->setObjectName(QStringLiteral("sGroupBox2"));
    auto* grid = new QGridLayout(box);
    chbPreserveAspect = new QCheckBox(QStringLiteral("Preserve aspect ratio"), box);
    chbPreserveAspect->setObjectName(QStringLiteral("chbPreserveAspect"));
    grid->addWidget(chbPreserveAspect, 0, 0, 1, 2);

    // The forced pen and brush: kept, hidden and disabled.
    auto* hidden = new QWidget(box);
    hidden->setObjectName(QStringLiteral("pnlOverrides"));
    auto* h = new QGridLayout(hidden);
    cpbPenColor = new TFrameColorButton(hidden);
    cpbPenColor->setObjectName(QStringLiteral("cpbPenColor"));
    cpbBrushColor = new TFrameColorButton(hidden);
    cpbBrushColor->setObjectName(QStringLiteral("cpbBrushColor"));
    edPenWidth = new QDoubleSpinBox(hidden);
    edPenWidth->setObjectName(QStringLiteral("edPenWidth"));
    edPenWidth->setRange(0, 10);
    edPenWidth->setSingleStep(1);
    edPenWidth->setDecimals(0);
    cbbBrushStyle = new QComboBox(hidden);
    cbbBrushStyle->setObjectName(QStringLiteral("cbbBrushStyle"));
    // The position in this list is the brush style: UpdateControls turns the style into an index
    // and cbbBrushStyleChange casts the index back, so "Horizontal" at index 2 becomes
    // TBrushStyle(2). Reordering or inserting an entry would change what a choice means.
    cbbBrushStyle->addItems({"Solid", "Clear", "Horizontal", "Vertical", "FDiagonal", "BDiagonal",
                             "Cross", "DiagCross"});
    chbOverridePen = new QCheckBox(QStringLiteral("Override Pen"), hidden);
    chbOverridePen->setObjectName(QStringLiteral("chbOverridePen"));
    chbOverrideBrush = new QCheckBox(QStringLiteral("Override Brush"), hidden);
    chbOverrideBrush->setObjectName(QStringLiteral("chbOverrideBrush"));
    h->addWidget(chbOverridePen, 0, 0, 1, 2);
    h->addWidget(new QLabel(QStringLiteral("Color"), hidden), 1, 0);
    h->addWidget(cpbPenColor, 1, 1);
    h->addWidget(new QLabel(QStringLiteral("Width"), hidden), 2, 0);
    h->addWidget(edPenWidth, 2, 1);
    h->addWidget(chbOverrideBrush, 3, 0, 1, 2);
    h->addWidget(new QLabel(QStringLiteral("Color"), hidden), 4, 0);
    h->addWidget(cpbBrushColor, 4, 1);
    h->addWidget(new QLabel(QStringLiteral("Style"), hidden), 5, 0);
    h->addWidget(cbbBrushStyle, 5, 1);
    hidden->setEnabled(false);
    hidden->hide();
    grid->addWidget(hidden, 1, 0, 1, 2);
    AddFrameWidget(box, 13);

    // clicked is raised by the user's action and not by setChecked, so UpdateControls can load the
    // three check boxes without running their handlers.
    connect(chbPreserveAspect, &QCheckBox::clicked, this, [this] { chbPreserveAspectClick(); });
    connect(chbOverridePen, &QCheckBox::clicked, this, [this] { chbOverridePenClick(); });
    connect(chbOverrideBrush, &QCheckBox::clicked, this, [this] { chbOverrideBrushClick(); });
    connect(cbbBrushStyle, &QComboBox::currentIndexChanged, this,
            [this] { cbbBrushStyleChange(); });
    connect(edPenWidth, &QDoubleSpinBox::valueChanged, this, [this] { edPenWidth2Exit(); });
    cpbPenColor->OnChange = [this](TFrameColorButton*) { cpbPenColorChange(); };
    cpbBrushColor->OnChange = [this](TFrameColorButton*) { cpbBrushColorChange(); };
}

TfrExposedMetafile::~TfrExposedMetafile()
{
    // The children are destroyed by the base destructors, after this class's part of the object is
    // gone, and a control can still signal while it goes down. The connections are cut here while
    // the members are alive. The lambdas were connected with this as their context, so naming this
    // as receiver removes them, and findChildren also reaches the controls nested in the hidden
    // panel.
    for (QObject* o : findChildren<QObject*>())
        disconnect(o, nullptr, this, nullptr);
    // OnChange is a plain callback and not a Qt connection, so the disconnect above does not touch
    // it.
    cpbPenColor->OnChange = nullptr;
    cpbBrushColor->OnChange = nullptr;
}

void TfrExposedMetafile::UpdateControls()
{
    TfrShape::UpdateControls();
    if (ShapeCount() == 0) return;
    QString caption =
        Host() ? Host()->FrameActionCaption(QStringLiteral("acShapeAddMeta")) : QString();
    if (caption.isEmpty()) caption = QStringLiteral("Add Metafile");
    TitleLabel()->setText(
        ShapeCount() == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(ShapeCount()));
    const auto* first = dynamic_cast<const TdtpExposedMetafile*>(GetShape(0));
    // The title is already set at this point; a first shape of another class leaves the remaining
    // controls as they were.
    if (!first) return;
    chbOverridePen->setChecked(first->OverridePen());
    chbOverrideBrush->setChecked(first->OverrideBrush());
    cpbPenColor->SetColor(first->Pen().Color());
    // The edit limits what it shows to its range of 0 to 10, so a pen of width 25 appears as 10.
    edPenWidth->setValue(first->Pen().Width());
    cpbBrushColor->SetColor(first->Brush().Color());
    cbbBrushStyle->setCurrentIndex(int(first->Brush().Style()));
    chbPreserveAspect->setChecked(first->PreserveAspect());
}

void TfrExposedMetafile::chbPreserveAspectClick()
{
    const bool v = chbPreserveAspect->isChecked();
    ChangeShapes<TdtpExposedMetafile>([v](TdtpExposedMetafile& s) { s.SetPreserveAspect(v); });
}

void TfrExposedMetafile::cbbBrushStyleChange()
{
    const int style = cbbBrushStyle->currentIndex();
    // The list reports -1 when nothing is selected, which is no brush style.
    if (style < 0) return;
    ChangeShapes<TdtpExposedMetafile>([style](TdtpExposedMetafile& s) {
        // Starting from the shape's own brush keeps its other settings: with a red and a blue
        // brush selected, both take the new style and stay red and blue.
        TBrush b;
        b.Assign(s.Brush());
        b.SetStyle(TBrushStyle(style));
        s.SetBrush(b);
    });
}

void TfrExposedMetafile::chbOverrideBrushClick()
{
    const bool v = chbOverrideBrush->isChecked();
    ChangeShapes<TdtpExposedMetafile>([v](TdtpExposedMetafile& s) { s.SetOverrideBrush(v); });
}

void TfrExposedMetafile::chbOverridePenClick()
{
    const bool v = chbOverridePen->isChecked();
    ChangeShapes<TdtpExposedMetafile>([v](TdtpExposedMetafile& s) { s.SetOverridePen(v); });
}

void TfrExposedMetafile::cpbBrushColorChange()
{
    const TColor c = cpbBrushColor->Color();
    ChangeShapes<TdtpExposedMetafile>([c](TdtpExposedMetafile& s) {
        TBrush b;
        b.Assign(s.Brush());
        b.SetColor(c);
        s.SetBrush(b);
    });
}

void TfrExposedMetafile::cpbPenColorChange()
{
    const TColor c = cpbPenColor->Color();
    ChangeShapes<TdtpExposedMetafile>([c](TdtpExposedMetafile& s) {
        // The copy is made per shape, so pens of different widths keep them when they take the
        // same colour.
        TPen p;
        p.Assign(s.Pen());
        p.SetColor(c);
        s.SetPen(p);
    });
}

void TfrExposedMetafile::edPenWidth2Exit()
{
    // The edit returns a double; rounding rather than cutting off keeps a value a hair under 3
    // from becoming 2.
    const auto w = int32_t(std::lround(edPenWidth->value()));
    ChangeShapes<TdtpExposedMetafile>([w](TdtpExposedMetafile& s) {
        TPen p;
        p.Assign(s.Pen());
        p.SetWidth(w);
        s.SetPen(p);
    });
}

} // namespace plakora
