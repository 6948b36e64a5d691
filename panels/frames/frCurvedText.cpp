/*
 * Edits the bend of the selected curved texts through a whole-degree track bar, a one-decimal
 * angle edit and a Perspective box. UpdateControls loads all three from the first shape, and their
 * handlers pass a new value to the shapes through ChangeShapes. DontChange ties the angle edit
 * together: eventFilter sees a key before the edit does and raises the flag for ordinary typing,
 * so half-typed angles are held back. Enter, Up, Down, a spin step or the end of editing lowers it
 * again, and this must happen before sDecimalSpinEdit11Change runs or the value is dropped.
 */
#include "frCurvedText.h"

#include "engine/text/dtpTransformText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

namespace plakora {

TfrCurvedText::TfrCurvedText(QWidget* Parent) : TfrPolygonText(Parent)
{
    setObjectName(QStringLiteral("frCurvedText"));
    QWidget* c = Content();

    sGroupBox4 = new QGroupBox(c);
    sGroupBox4->setObjectName(QStringLiteral("sGroupBox4"));
    auto* grid = new QGridLayout(sGroupBox4);
    grid->setContentsMargins(6, 4, 6, 4);
    Label13 = new QLabel(QStringLiteral("Curve Angle"), sGroupBox4);
    Label13->setObjectName(QStringLiteral("Label13"));
    sTrackBar1 = new QSlider(Qt::Horizontal, sGroupBox4);
    sTrackBar1->setObjectName(QStringLiteral("sTrackBar1"));
    sTrackBar1->setRange(-int(MaxCurveAngleEdit), int(MaxCurveAngleEdit));
    sTrackBar1->setTickInterval(15);
    sTrackBar1->setTickPosition(QSlider::TicksBelow);
    sDecimalSpinEdit11 = new TFrameSpinEdit(sGroupBox4);
    sDecimalSpinEdit11->setObjectName(QStringLiteral("sDecimalSpinEdit11"));
    sDecimalSpinEdit11->setDecimals(1);
    sDecimalSpinEdit11->setSingleStep(1);
    sDecimalSpinEdit11->setRange(-MaxCurveAngleEdit, MaxCurveAngleEdit);
    sDecimalSpinEdit11->setFixedWidth(66);
    sDecimalSpinEdit11->installEventFilter(this);
    sDecimalSpinEdit11->OnSpin = [this](TFrameSpinEdit* Edit, int Direction) {
        CurveSpin(Edit, Direction);
    };
    chbPerspective = new QCheckBox(QStringLiteral("Perspective"), sGroupBox4);
    chbPerspective->setObjectName(QStringLiteral("chbPerspective"));
    grid->addWidget(Label13, 0, 0, 1, 2);
    grid->addWidget(sTrackBar1, 1, 0);
    grid->addWidget(sDecimalSpinEdit11, 1, 1);
    grid->addWidget(chbPerspective, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    AddFrameWidget(sGroupBox4, 377);

    connect(sDecimalSpinEdit11, &QDoubleSpinBox::valueChanged, this,
            [this] { sDecimalSpinEdit11Change(); });
    connect(sDecimalSpinEdit11, &QAbstractSpinBox::editingFinished, this,
            [this] { sDecimalSpinEdit11Exit(); });
    connect(sTrackBar1, &QSlider::valueChanged, this, [this] { sTrackBar1Change(); });
    connect(chbPerspective, &QCheckBox::clicked, this, [this] { chbPerspectiveClick(); });
}

void TfrCurvedText::UpdateControls()
{
    TfrPolygonText::UpdateControls();
    if (ShapeCount() == 0) return;
    QString caption =
        Host() ? Host()->FrameActionCaption(QStringLiteral("acShapeAddCurvedText")) : QString();
    if (caption.isEmpty()) caption = QStringLiteral("Add Curved Text");
    TitleLabel()->setText(
        ShapeCount() == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(ShapeCount()));
    if (const auto* first = dynamic_cast<const TdtpCurvedText*>(GetShape(0))) {
        // The track bar holds whole degrees, so an angle of 12.3 puts it at 12 while the edit
        // beside it shows 12.3.
        sTrackBar1->setValue(int(std::lround(first->CurveAngle())));
        sDecimalSpinEdit11->setValue(double(first->CurveAngle()));
        // Loaded is read back from the edit after setValue, not taken from the shape, so it
        // carries the edit's own rounding: an angle of 12.34 gives 12.3 on both sides of the test
        // in sDecimalSpinEdit11Exit, and the shape keeps its 12.34.
        sDecimalSpinEdit11->Loaded = sDecimalSpinEdit11->value();
        chbPerspective->setChecked(first->TransformMethod() == tmPoints);
    }
    // One differing text is enough to blank the edit; nothing in the loop fills it again.
    for (int32_t i = 1; i < ShapeCount(); ++i)
        if (const auto* t = dynamic_cast<const TdtpPolygonText*>(GetShape(i));
            t && t->Text() != edText->text())
            edText->clear();
}

void TfrCurvedText::sDecimalSpinEdit11Change()
{
    if (FIsUpdating || DontChange) return;
    const auto angle = float(sDecimalSpinEdit11->value());
    ChangeShapes<TdtpCurvedText>([angle](TdtpCurvedText& s) { s.SetCurveAngle(angle); });
}

void TfrCurvedText::sDecimalSpinEdit11Exit()
{
    // Lowered ahead of the test below, so the guard does not outlast the typing even when nothing
    // is written.
    DontChange = false;
    // Leaving the edit as it was loaded writes nothing: the edit shows one decimal of the
    // shape's angle.
    if (sDecimalSpinEdit11->value() == sDecimalSpinEdit11->Loaded) return;
    sDecimalSpinEdit11Change();
}

void TfrCurvedText::sTrackBar1Change()
{
    const auto angle = float(sTrackBar1->value());
    // A drag of the track bar is one undo step.
    ChangeShapes<TdtpCurvedText>([angle](TdtpCurvedText& s) {
        s.NextUndoNoRepeatedPropertyChange();
        s.SetCurveAngle(angle);
    });
}

void TfrCurvedText::chbPerspectiveClick()
{
    const TTransformMethod method = chbPerspective->isChecked() ? tmPoints : tmGlyphs;
    ChangeShapes<TdtpCurvedText>([method](TdtpCurvedText& s) { s.SetTransformMethod(method); });
}

void TfrCurvedText::sDecimalSpinEdit11KeyDown(int Key)
{
    if (Key == Qt::Key_Down || Key == Qt::Key_Up || Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        DontChange = false;
        sDecimalSpinEdit11->interpretText();
        // Called directly because interpretText signals only a value that moved: if 45 was already
        // taken in while the guard was up, no further signal would come and the angle would not
        // reach the shapes.
        sDecimalSpinEdit11Change();
    } else {
        DontChange = true;
    }
}

void TfrCurvedText::CurveSpin(TFrameSpinEdit* Edit, int Direction)
{
    if (Edit != sDecimalSpinEdit11) return;
    // A mouse click on a spin button sends no key press, so a guard left up by earlier typing has
    // to be lowered here.
    DontChange = false;
    // The value change runs the edit's change handler.
    Edit->setValue(Edit->value() + Direction);
}

bool TfrCurvedText::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == sDecimalSpinEdit11) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            // Modifier keys leave the guard as it is: pressing Shift alone neither applies nor
            // holds back a value.
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
                key != Qt::Key_Meta)
                sDecimalSpinEdit11KeyDown(key);
        }
        // Calling TfrBase directly passes over the TfrPolygonText filter for this edit.
        return TfrBase::eventFilter(Watched, e);
    }
    return TfrPolygonText::eventFilter(Watched, e);
}

} // namespace plakora
