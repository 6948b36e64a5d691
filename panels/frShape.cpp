/*
 * Shows the alpha, position, size and angle of the selected shapes and writes the user's changes
 * back to them. UpdateControls fills the controls from the first shape and blanks what the others
 * do not share. In the other direction an edit's signal goes through ApplyEdit to ApplyLength or
 * edAngleExit, which change the shapes inside a TShapeChangeScope. Key presses reach eventFilter
 * first, where DontChange is set or cleared, so that half-typed numbers stay out of the shapes.
 * FIsUpdating must be set while the controls are loaded, or the loading would count as user input.
 */
#include "frShape.h"

#include "ItemCount.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "platform/core/NamedText.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace plakora {

namespace {

// A length is applied only while its shown value lies strictly inside this range.
constexpr double kShownLimit = 1000;
// Below this a shape keeps its size (the engine's smallest width and height).
constexpr float kSmallestSize = 0.1f;

QFont LabelFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(9);
    return f;
}

bool IsStar(const TdtpShape* s)
{
    return dynamic_cast<const TdtpStarShape*>(s) != nullptr;
}

// Whether the shape takes a size: resizing allowed, a number, within its constraints.
bool AcceptsSize(const TdtpShape* s, float W, float H)
{
    // The finite test comes first because a NaN or infinite size has no meaningful place in the
    // range comparisons below.
    if (!s->AllowResize() || !std::isfinite(W) || !std::isfinite(H)) return false;
    const TFloatSizeConstraint& c = s->Constraints();
    const auto fits = [](float v, float lo, float hi) {
        // A maximum of 0 or less means no upper limit, and a minimum under 0.1 is raised to 0.1.
        // With limits 0 and 50, a width of 0.05 is refused, 50 is accepted and 50.5 is refused.
        return v >= std::max(lo, kSmallestSize) && (hi <= 0 || v <= hi);
    };
    return fits(W, c.MinWidth, c.MaxWidth) && fits(H, c.MinHeight, c.MaxHeight);
}

} // namespace

// ---- the spin edit ---------------------------------------------------------------------------

TFrameSpinEdit::TFrameSpinEdit(QWidget* Parent) : QDoubleSpinBox(Parent)
{
    // Wider than what gets applied: ApplyLength ignores a shown length of 1000 or more, although
    // the edit accepts it.
    setRange(-99999, 99999);
    // May shrink below its hint (see sizeHint).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With tracking on, each typed digit that changes the value raises valueChanged. The frame's
    // DontChange is what keeps these steps from being applied.
    setKeyboardTracking(true);
    setAccelerated(false);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
}

// The range does not set the width: the edits share the narrow panel they sit on.
QSize TFrameSpinEdit::sizeHint() const
{
    QSize s = QDoubleSpinBox::sizeHint();
    s.setWidth(std::min(s.width(), 72));
    return s;
}

QSize TFrameSpinEdit::minimumSizeHint() const
{
    QSize s = QDoubleSpinBox::minimumSizeHint();
    s.setWidth(std::min(s.width(), 50));
    return s;
}

void TFrameSpinEdit::keyPressEvent(QKeyEvent* e)
{
    // The base class calls stepBy from inside its key handling. The flag is up only for that call,
    // so stepBy can tell a key from a click or the wheel.
    FFromKey = true;
    // Typing or an arrow key ends the blank state before the base class changes the value, because
    // the resulting signal is ignored while Blank is set.
    if (!e->text().isEmpty() || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) Blank = false;
    QDoubleSpinBox::keyPressEvent(e);
    FFromKey = false;
}

void TFrameSpinEdit::stepBy(int Steps)
{
    if (FFromKey || !OnSpin) {
        QDoubleSpinBox::stepBy(Steps);
        return;
    }
    // Only the direction is passed on: a call with Steps = 10 still moves by one step of OnSpin.
    OnSpin(this, Steps > 0 ? 1 : -1);
}

// ---- the frame -------------------------------------------------------------------------------

TFrameSpinEdit* TfrShape::NewEdit(const char* Name, QWidget* Parent)
{
    auto* e = new TFrameSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setDecimals(3);
    e->setSingleStep(1);
    // The filter lets the frame see a key before the edit does, so DontChange is already settled
    // when the key changes the value.
    e->installEventFilter(this);
    e->OnSpin = [this](TFrameSpinEdit* edit, int d) { Spin(edit, d); };
    // Both signals lead to the same handler: valueChanged covers steps and spins, editingFinished
    // covers Enter and leaving the edit. ApplyEdit may therefore run twice for one value.
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e] { ApplyEdit(e); });
    connect(e, &QAbstractSpinBox::editingFinished, this, [this, e] { ApplyEdit(e); });
    return e;
}

TfrShape::TfrShape(QWidget* Parent) : TfrBase(Parent)
{
    setObjectName(QStringLiteral("frShape"));
    hide();
    QWidget* c = Content();
    auto* layout = new QVBoxLayout(c);
    layout->setContentsMargins(6, 6, 6, 6);
    // Derived frames put their controls before this stretch.
    layout->addStretch(1);

    auto* alphaRow = new QHBoxLayout();
    Label1 = new QLabel(QStringLiteral("Master Alpha"), c);
    Label1->setObjectName(QStringLiteral("Label1"));
    trbAlpha = new QSlider(Qt::Horizontal, c);
    trbAlpha->setObjectName(QStringLiteral("trbAlpha"));
    trbAlpha->setRange(0, 255);
    trbAlpha->setTickPosition(QSlider::NoTicks);
    // 152 pixels wide where the caption leaves room; narrower beside a longer caption, so that
    // the row keeps to the frame's width when its scroll bar shows.
    trbAlpha->setMinimumWidth(96);
    trbAlpha->setMaximumWidth(152);
    lbAlpha = new QLabel(QStringLiteral("123"), c);
    lbAlpha->setObjectName(QStringLiteral("lbAlpha"));
    for (QLabel* l : {Label1, lbAlpha})
        l->setFont(LabelFont());
    alphaRow->addWidget(Label1);
    alphaRow->addWidget(trbAlpha);
    alphaRow->addWidget(lbAlpha);
    layout->addLayout(alphaRow);
    connect(trbAlpha, &QSlider::valueChanged, this, [this] { trbAlphaChange(); });

    sGroupBox1 = new QGroupBox(c);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto* grid = new QGridLayout(sGroupBox1);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(3);
    auto label = [&](const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromLatin1(caption), sGroupBox1);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(LabelFont());
        return l;
    };
    Label3 = label("Label3", "Left");
    Label4 = label("Label4", "Top");
    Label5 = label("Label5", "Width");
    Label6 = label("Label6", "Height");
    Label2 = label("Label2", "Rotation Angle");
    Label2->setWordWrap(true);
    edleft = NewEdit("edleft", sGroupBox1);
    edTop = NewEdit("edTop", sGroupBox1);
    edWidth = NewEdit("edWidth", sGroupBox1);
    edHeight = NewEdit("edHeight", sGroupBox1);
    edAngle = NewEdit("edAngle", sGroupBox1);
    // Goes past a full turn so that 360 and -360 can be entered; edAngleExit turns these into 0.
    // Values beyond them are not applied.
    edAngle->setRange(-361, 361);
    edAngle->setDecimals(2);
    sBevel1pion = new QFrame(sGroupBox1);
    sBevel1pion->setObjectName(QStringLiteral("sBevel1pion"));
    sBevel1pion->setFrameShape(QFrame::VLine);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(edleft, 0, 1);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(edTop, 1, 1);
    grid->addWidget(Label5, 0, 2);
    grid->addWidget(edWidth, 0, 3);
    grid->addWidget(Label6, 1, 2);
    grid->addWidget(edHeight, 1, 3);
    grid->addWidget(sBevel1pion, 0, 4, 2, 1);
    grid->addWidget(Label2, 0, 5);
    grid->addWidget(edAngle, 1, 5);
    layout->addWidget(sGroupBox1);
    auto* bevel = new QFrame(c);
    bevel->setObjectName(QStringLiteral("sBevel1"));
    bevel->setFrameShape(QFrame::HLine);
    layout->addWidget(bevel);
}

void TfrShape::AddFrameWidget(QWidget* W, int32_t DesignTop)
{
    // Relies on the constructor having given Content() a QVBoxLayout; the cast is not checked.
    auto* layout = static_cast<QVBoxLayout*>(Content()->layout());
    size_t at = 0;
    // Finds the place that keeps the list sorted by DesignTop, with equal tops in the order they
    // were added. With tops 10, 40, 40 present, a new 20 goes to index 1 and a new 40 to index 3.
    // The index also serves as the layout position, which holds only as long as these controls are
    // the first items of the layout.
    while (at < FFrameWidgets.size() && FFrameWidgets[at].first <= DesignTop)
        ++at;
    FFrameWidgets.insert(FFrameWidgets.begin() + std::ptrdiff_t(at), {DesignTop, W});
    W->setParent(Content());
    // The stretch after the derived frames' controls keeps the common ones at the bottom.
    layout->insertWidget(int(at), W);
}

// Loads the controls from the selection. The setValue calls raise the same signals as user input,
// and the handlers tell the two apart by FIsUpdating, which this body does not set itself. With no
// shapes selected, the controls keep what they showed.
void TfrShape::UpdateControls()
{
    TfrBase::UpdateControls();
    if (ShapeCount() == 0) return;
    const TdtpShape* first = GetShape(0);
    // For a shape named "tlo" the position, size and angle controls are hidden and only the alpha
    // row stays.
    const bool geometry = first->Name() != QLatin1String("tlo");
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label2, Label3, Label4, Label5, Label6, edleft, edTop,
                                         edWidth, edHeight, edAngle, sBevel1pion})
        w->setVisible(geometry);
    const QString tab = Host() ? Host()->FrameShapeTabCaption() : QStringLiteral(" Shape      ");
    TitleLabel()->setText(TitleWithItemCount(tab, ShapeCount()));

    const TfrDisplayUnit unit = DisplayUnit();
    // Converts millimetres to the rounded number the edit shows: with a Factor of 10, 25 mm
    // becomes 2.5.
    const auto shown = [&](float mm) {
        return RoundShown(double(mm) / unit.Factor, unit.Decimals);
    };
    TFrameSpinEdit* lengths[4] = {edleft, edTop, edWidth, edHeight};
    const auto values = [&](const TdtpShape* s) {
        return std::array<double, 4>{shown(s->DocLeft()), shown(s->DocTop()), shown(s->DocWidth()),
                                     shown(s->DocHeight())};
    };
    const std::array<double, 4> v0 = values(first);
    for (int i = 0; i < 4; ++i) {
        // The decimals must be set before the value, since setValue rounds to the decimals in
        // force at that moment.
        lengths[i]->setDecimals(unit.Decimals);
        lengths[i]->setSingleStep(unit.Increment);
        lengths[i]->setValue(v0[size_t(i)]);
        lengths[i]->Blank = false;
    }
    edAngle->setValue(double(first->DocAngle()));
    edAngle->Blank = false;
    trbAlpha->setValue(int(first->MasterAlpha()));
    lbAlpha->setText(QString::number(first->MasterAlpha()));
    // Values the shapes do not share are blanked.
    for (int32_t n = 1; n < ShapeCount(); ++n) {
        const TdtpShape* s = GetShape(n);
        // Lengths are compared as shown, not as stored. With two decimals and a Factor of 1,
        // 10.001 and 10.004 both show 10.00 and count as shared. Angles are compared unrounded.
        const std::array<double, 4> v = values(s);
        for (int i = 0; i < 4; ++i)
            if (v[size_t(i)] != v0[size_t(i)]) {
                lengths[i]->clear();
                lengths[i]->Blank = true;
            }
        if (s->DocAngle() != first->DocAngle()) {
            edAngle->clear();
            edAngle->Blank = true;
        }
        // Once the label holds the "Various" text it no longer equals a number, so later shapes
        // cannot bring a number back.
        if (lbAlpha->text() != QString::number(s->MasterAlpha()))
            lbAlpha->setText(
                NamedText(QStringLiteral("strVarious"), QStringLiteral("Various"), {}));
    }
}

void TfrShape::ApplyEdit(TFrameSpinEdit* Edit)
{
    if (Edit == edleft)
        edLeftExit();
    else if (Edit == edTop)
        edTopExit();
    else if (Edit == edWidth)
        edWidthExit();
    else if (Edit == edHeight)
        edHeightExit();
    else if (Edit == edAngle)
        edAngleExit();
}

void TfrShape::edLeftExit()
{
    ApplyLength(lnLeft);
}
void TfrShape::edTopExit()
{
    ApplyLength(lnTop);
}
void TfrShape::edWidthExit()
{
    ApplyLength(lnWidth);
}
void TfrShape::edHeightExit()
{
    ApplyLength(lnHeight);
}

// Writes one edit's length to every selected shape. Each shape decides for itself whether it takes
// the value, so a mixed selection can be changed in part.
void TfrShape::ApplyLength(TLength Which)
{
    if (FIsUpdating || DontChange) return;
    TFrameSpinEdit* edit = Which == lnLeft    ? edleft
                           : Which == lnTop   ? edTop
                           : Which == lnWidth ? edWidth
                                              : edHeight;
    // A blank edit (values the shapes do not share) applies nothing.
    if (edit->Blank || edit->cleanText().trimmed().isEmpty()) return;
    const double v = edit->value();
    // The limit applies to the number in display units, before conversion: 999 passes and 1000
    // does not, whatever the unit.
    if (!std::isfinite(v) || !(v > -kShownLimit && v < kShownLimit)) return;
    const TfrDisplayUnit unit = DisplayUnit();
    const float mm = float(RoundShown(v * unit.Factor, unit.Decimals));
    // Set when at least one shape turns the value down. The reload then waits until the change
    // scope below has closed.
    bool refused = false;
    {
        TShapeChangeScope change(*this);
        for (TdtpShape* s : FShapes) {
            switch (Which) {
            case lnLeft:
            case lnTop:
                if (!s->AllowMove() || !std::isfinite(mm)) {
                    refused = true;
                    break;
                }
                if (Which == lnLeft)
                    s->SetDocLeft(mm);
                else
                    s->SetDocTop(mm);
                break;
            case lnWidth:
            case lnHeight: {
                // The side that is not being edited comes from each shape, so shapes of different
                // heights keep them when they get a common width.
                float w = Which == lnWidth ? mm : s->DocWidth();
                float h = Which == lnHeight ? mm : s->DocHeight();
                if (IsStar(s)) w = h = mm; // stars stay as wide as high
                if (!AcceptsSize(s, w, h)) {
                    refused = true;
                    break;
                }
                // Passing the current left and top leaves the position as it was while the size
                // changes.
                s->SetDocBounds(s->DocLeft(), s->DocTop(), w, h);
                break;
            }
            }
        }
    }
    // A shape that kept its value shows it again.
    if (refused && FDocument) SetDocument(FDocument);
}

void TfrShape::edAngleExit()
{
    if (FIsUpdating || DontChange) return;
    if (edAngle->Blank || edAngle->cleanText().trimmed().isEmpty()) return;
    bool refused = false;
    {
        TShapeChangeScope change(*this);
        for (TdtpShape* s : FShapes) {
            // A full turn counts as no turn: 360 is replaced by 0 before v is read, so the shapes
            // get 0. Signals are blocked for this one setValue, otherwise it would call this
            // method again from inside the loop.
            if (edAngle->value() == -360 || edAngle->value() == 360) {
                const QSignalBlocker block(edAngle);
                edAngle->setValue(0);
            }
            const double v = edAngle->value();
            if (!(v > -360 && v < 360)) continue;
            if (!s->AllowRotate()) {
                refused = true;
                continue;
            }
            s->DocRotate(float(v));
        }
    }
    if (refused && FDocument) SetDocument(FDocument);
}

// DontChange is not asked here, as it guards typing in the edits and the slider has no
// half-finished values.
void TfrShape::trbAlphaChange()
{
    if (FIsUpdating) return;
    TShapeChangeScope change(*this);
    for (TdtpShape* s : FShapes) {
        s->NextUndoNoRepeatedPropertyChange();
        // The clamp matters for the cast: a negative number would wrap to a huge unsigned one.
        s->SetMasterAlpha(uint32_t(std::clamp(trbAlpha->value(), 0, 255)));
    }
}

void TfrShape::EditKeyDown(TFrameSpinEdit* Edit, int Key)
{
    if (Key == Qt::Key_Down || Key == Qt::Key_Up || Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        DontChange = false;
        // Turns the typed text into the edit's value while DontChange is down. The explicit
        // ApplyEdit that follows covers the case where the value stayed the same and no signal
        // came.
        Edit->interpretText();
        ApplyEdit(Edit);
    } else {
        // The flag belongs to the frame, not to one edit: it holds back all five until Enter,
        // Return, Up or Down is pressed in one of them.
        DontChange = true;
    }
}

bool TfrShape::eventFilter(QObject* Watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        // TFrameSpinEdit has no Q_OBJECT macro, so qobject_cast cannot recognise it and
        // dynamic_cast is needed.
        if (auto* edit = dynamic_cast<TFrameSpinEdit*>(Watched)) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            // Modifier keys alone type nothing.
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
                key != Qt::Key_Meta)
                EditKeyDown(edit, key);
        }
    }
    // The key is not consumed here, so the edit still handles it after EditKeyDown has run.
    return TfrBase::eventFilter(Watched, e);
}

void TfrShape::Spin(TFrameSpinEdit* Edit, int Direction)
{
    if (DontChange) return;
    const double s = FDocument && FDocument->SnapToGrid() && FDocument->DefaultGridSize() > 0
                         ? double(FDocument->DefaultGridSize())
                         : 1.0;
    // The grid size is in millimetres and the edit in display units: a grid of 5 with a Factor of
    // 10 gives a step of 0.5. The angle takes the same number as degrees, here 5.
    const double step = Edit == edAngle ? s : s / DisplayUnit().Factor;
    // The value change raises the edit's change event, which applies it.
    Edit->Blank = false;
    Edit->setValue(Edit->value() + Direction * step);
}

} // namespace plakora
