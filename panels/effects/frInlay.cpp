/*
 * Builds the common frame of the effect inlays and carries edits from their controls to the effect
 * and into undo. SetEffect keeps the effect with its lifetime token and runs the virtual
 * UpdateControls under FUpdating, which the slider handlers test so that loading writes nothing
 * back. Edits become undo steps in two ways: as images of the whole effect, taken before the
 * change and compared after it, or through TGestureStep, which holds recording back until a drag
 * ends. TInlaySlider ties a bar and a number edit to one property and sends its writes through
 * TGestureStep; a gesture that is not closed with End stays unrecorded.
 */
#include "frInlay.h"

#include "EffectServices.h"

#include "engine/effects/dtpEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "platform/core/FlagScope.h"
#include "platform/core/Rounding.h"
#include "platform/skin/PageWheel.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace plakora {

// ---- the base ------------------------------------------------------------------------------

TfrInlay::TfrInlay(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frInlay"));
    // Each frame is a section of the language files of its own (named after the frame).
    setProperty("lngSection", QString());
    resize(451, 304);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlEffectName = new QLabel(this);
    pnlEffectName->setObjectName(QStringLiteral("pnlEffectName"));
    pnlEffectName->setFixedHeight(25);
    // A label paints no background of its own, so without this the Window colour set below would
    // not show.
    pnlEffectName->setAutoFillBackground(true);
    pnlEffectName->setTextFormat(Qt::PlainText);
    pnlEffectName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette pal = pnlEffectName->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Dark));
    pal.setColor(QPalette::WindowText, Qt::white);
    pnlEffectName->setPalette(pal);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    pnlEffectName->setFont(font);
    lbEnabled = new QLabel(pnlEffectName);
    lbEnabled->setObjectName(QStringLiteral("lbEnabled"));
    lbEnabled->setFont(font);
    lbEnabled->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lies on the title label at a fixed place, outside the layout: it covers x 150 to 250, so a
    // long title can run beneath it.
    lbEnabled->setGeometry(150, 3, 100, 19);
    lbEnabled->setPalette(pal);
    layout->addWidget(pnlEffectName);
    sPanel1 = new QScrollArea(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFrameShape(QFrame::NoFrame);
    sPanel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content takes the width of the viewport. With the horizontal bar switched off, controls
    // that need more width are cut off.
    sPanel1->setWidgetResizable(true);
    FContent = new QWidget(sPanel1);
    FContent->setObjectName(QStringLiteral("sPanel1Content"));
    sPanel1->setWidget(FContent);
    layout->addWidget(sPanel1, 1);
    FGrid = new QGridLayout(FContent);
    FGrid->setContentsMargins(10, 8, 10, 8);
    FGrid->setHorizontalSpacing(6);
    FGrid->setVerticalSpacing(4);
    // Keeps the rows packed at the top instead of spreading them over the height of the box.
    FGrid->setAlignment(Qt::AlignTop);
    // Column 0, where AddBarRows puts the bars, takes the spare width; edits and value labels keep
    // theirs.
    FGrid->setColumnStretch(0, 1);
}

TfrInlay::~TfrInlay() = default;

TdtpEffectShape* TfrInlay::Shape() const
{
    const TdtpEffect* e = Effect();
    return e ? e->Parent() : nullptr;
}

TdtpDocument* TfrInlay::Document() const
{
    TdtpEffectShape* s = Shape();
    return s ? s->Document() : nullptr;
}

// Pointer and token must change together, since Effect() tests only the token. A null Value leaves
// an empty token, which counts as expired. Calling this again with the same effect is the way to
// reload the controls.
void TfrInlay::SetEffect(TdtpEffect* Value)
{
    FEffect = Value;
    FEffectLife = Value ? Value->Lifetime() : std::weak_ptr<const void>();
    // Cleared again also when the load raises.
    {
        const TFlagScope updating(FUpdating);
        UpdateControls();
    }
    // The wheel over the inlay's controls scrolls its box (the load may have added some).
    GuardPageWheel(sPanel1);
}

void TfrInlay::SetTitle(const QString& Title)
{
    pnlEffectName->setText(Title);
}

void TfrInlay::UpdateControls()
{
    const TdtpEffect* effect = Effect();
    if (!effect) {
        lbEnabled->clear();
        return;
    }
    // The indent is added once: "Shadow" becomes "  Shadow" at the first load with an effect, and
    // later loads find the two blanks and leave it alone.
    const QString title = pnlEffectName->text();
    if (!title.startsWith(QLatin1String("  ")))
        pnlEffectName->setText(QStringLiteral("  ") + title);
    lbEnabled->setText(EffectText(FHost, effect->Enabled() ? QStringLiteral("Enabled")
                                                           : QStringLiteral("Disabled")));
}

TEffectImage TfrInlay::TakeEffectImage() const
{
    TEffectImage image;
    image.Effect = Effect();
    if (!image.Effect) return image;
    image.Life = image.Effect->Lifetime();
    TdtpEffectShape* s = Shape();
    TdtpDocument* d = Document();
    // Take the image before recording is switched off: an empty one makes RecordEffectImageStep
    // return without a step.
    if (s && d && d->RecordsCommands()) image.Image = s->SaveEffectToBinaryString(*image.Effect);
    return image;
}

// Turns a change that is already made, but was not recorded, into an undo step. The effect is set
// back to its old image for the first record and forward to the new one for the second, so it ends
// with the contents it had on entry.
void TfrInlay::RecordEffectImageStep(const TEffectImage& Before)
{
    TdtpEffect* e = Effect();
    TdtpEffectShape* s = Shape();
    TdtpDocument* d = Document();
    // The token is tested beside the pointer because a new effect could lie at the address of a
    // freed one.
    if (!e || Before.Life.expired() || e != Before.Effect || !s || !d || Before.Image.isEmpty() ||
        !d->RecordsCommands())
        return;
    const int32_t index = s->EffectIndexOf(e);
    if (index < 0) return;
    const QByteArray after = s->SaveEffectToBinaryString(*e);
    // A change that ends where it began, such as 5 to 8 and back to 5, leaves no empty step.
    if (after == Before.Image) return;
    // Undo puts the effect back as it was: its image before the change is recorded, then
    // the removal of the changed one (undo runs a step backwards: removal, then the old one).
    const TdtpUndoGroup step(d);
    {
        const TdtpUndoOff off(d);
        s->LoadEffectFromBinaryString(*e, Before.Image);
    }
    s->AddEffectUndo(cmdEffectInsert, e, QString::number(index), e->StoredClassName());
    {
        const TdtpUndoOff off(d);
        s->LoadEffectFromBinaryString(*e, after);
    }
    s->AddEffectUndo(cmdEffectDelete, e, QString(), QString::number(index));
}

void TfrInlay::EditAsOneStep(const std::function<void()>& Change)
{
    if (!Effect()) return;
    const TEffectImage before = TakeEffectImage();
    {
        // This block must end before the record is made, since RecordEffectImageStep gives up
        // while the document records nothing.
        const TdtpUndoOff off(Document());
        Change();
    }
    RecordEffectImageStep(before);
}

QLabel* TfrInlay::NewLabel(const char* Name, const QString& Caption)
{
    auto* l = new QLabel(Caption, FContent);
    l->setObjectName(QLatin1String(Name));
    return l;
}

QSlider* TfrInlay::NewBar(const char* Name, int32_t Min, int32_t Max, int32_t Line, int32_t Page,
                          int32_t Ticks)
{
    auto* b = new QSlider(Qt::Horizontal, FContent);
    b->setObjectName(QLatin1String(Name));
    b->setRange(Min, Max);
    b->setSingleStep(Line);
    b->setPageStep(Page);
    // With zero or less the bar shows no tick marks.
    if (Ticks > 0) {
        b->setTickPosition(QSlider::TicksBelow);
        b->setTickInterval(Ticks);
    }
    return b;
}

QDoubleSpinBox* TfrInlay::NewEdit(const char* Name, double Min, double Max, double Step,
                                  int32_t Decimals)
{
    auto* e = new QDoubleSpinBox(FContent);
    e->setObjectName(QLatin1String(Name));
    // Decimals go first: Qt rounds limits and value to the decimals set at that moment, so a finer
    // limit set earlier would lose digits.
    e->setDecimals(Decimals);
    e->setRange(Min, Max);
    e->setSingleStep(Step);
    e->setFixedWidth(72);
    return e;
}

void TfrInlay::AddRow(std::initializer_list<QWidget*> Widgets)
{
    int column = 0;
    for (QWidget* w : Widgets) {
        if (w) FGrid->addWidget(w, FRows, column);
        ++column;
    }
    ++FRows;
}

void TfrInlay::AddWideRow(QWidget* Widget)
{
    FGrid->addWidget(Widget, FRows++, 0, 1, 3);
}

void TfrInlay::AddBarRows(QLabel* Caption, QSlider* Bar, QWidget* Edit, QLabel* Value)
{
    if (Caption) AddWideRow(Caption);
    // Keeps the bar's length steady while the text changes, say from "5.0%" to "100.0%", as long
    // as it fits into 44 pixels.
    if (Value) Value->setMinimumWidth(44);
    AddRow({Bar, Edit, Value});
}

// ---- one gesture, one step -------------------------------------------------------------------

void TGestureStep::Apply(TfrInlay& Inlay, bool InGesture, const std::function<void()>& Change,
                         const std::function<std::function<void()>()>& Save)
{
    TdtpEffect* e = Inlay.Effect();
    if (!e) return;
    TdtpDocument* doc = Inlay.Document();
    if (!InGesture) {
        e->NextUndoNoRepeatedPropertyChange();
        const TdtpUndoGroup step(doc);
        Change();
        return;
    }
    // True at the first change of a gesture, and also when the inlay got another effect in the
    // middle of one: the old restore is then dropped and the gesture starts anew on the new
    // effect.
    if (!FRestore || FEffectLife.expired() || FEffect != e) {
        FEffect = e;
        FEffectLife = e->Lifetime();
        // Has to run before Change(). In a drag from 10 over 12 to 20 it saves 10; after the
        // change it would save 12.
        FRestore = Save();
        FSave = Save;
    }
    const TdtpUndoOff off(doc);
    Change();
}

// For a drag from 10 to 20 the effect is put back to 10 unrecorded, then 20 is written with
// recording on, so undo leads to 10 and not to a value in between. Without a change since the
// press there is nothing to end.
void TGestureStep::End(TfrInlay& Inlay)
{
    if (!FRestore) return;
    // Moved out and cleared first, so that each return below leaves the object ready for the next
    // gesture.
    const std::function<void()> restore = std::move(FRestore);
    FRestore = nullptr;
    TdtpEffect* e = Inlay.Effect();
    // The inlay was given another effect meanwhile: what the gesture did stays unrecorded.
    if (!e || FEffectLife.expired() || e != FEffect) return;
    // Reads the final values while the effect still has them; after restore() they would be lost.
    const std::function<void()> final = FSave();
    TdtpDocument* doc = Inlay.Document();
    {
        const TdtpUndoOff off(doc);
        restore();
    }
    e->NextUndoNoRepeatedPropertyChange();
    const TdtpUndoGroup step(doc);
    final();
}

// ---- the slider pair -------------------------------------------------------------------------

TInlaySlider::TInlaySlider(TfrInlay* Owner, QSlider* Bar, QDoubleSpinBox* Edit,
                           TSliderProtocol Protocol, bool& DontChange)
    : FOwner(Owner), FBar(Bar), FEdit(Edit), FProtocol(Protocol), FDontChange(DontChange)
{
    // Rounding to whole positions is only the default; an inlay whose units differ from the bar's
    // replaces it. Read and Write have no default and must be set before the bar is used.
    PositionOfValue = [](double v) { return Round(v); };
    PositionOfEdit = [](double v) { return Round(v); };
    // The handlers capture this object, so it must stay at its address while the bar can still
    // send signals.
    QObject::connect(Bar, &QSlider::valueChanged, Owner, [this] { BarChange(); });
    QObject::connect(Bar, &QSlider::sliderPressed, Owner, [this] { Pressed(); });
    QObject::connect(Bar, &QSlider::sliderMoved, Owner, [this](int p) { Moved(p); });
    QObject::connect(Bar, &QSlider::sliderReleased, Owner, [this] { Released(); });
    if (Edit)
        QObject::connect(Edit, &QDoubleSpinBox::valueChanged, Owner, [this] { EditChange(); });
}

// The bar clamps a position outside its range, while the edit has limits of its own, so the two
// can show different values.
void TInlaySlider::LoadBar(double Value)
{
    const QSignalBlocker block(FBar);
    FBar->setValue(PositionOfValue(Value));
}

void TInlaySlider::LoadEdit(double Value)
{
    if (!FEdit) return;
    const QSignalBlocker block(FEdit);
    FEdit->setValue(EditOfValue(Value));
}

void TInlaySlider::Pressed()
{
    // Position changes during the drag then return early in BarChange, and the effect is written
    // once, on release.
    if (FProtocol == spApplyOnRelease) FDontChange = true;
    if (!PreviewWhilePressed || FOwner->IsUpdating()) return;
    // FPreviewSet notes that this bar switched preview on, so that Released does not switch off a
    // preview that was running before.
    if (TdtpEffectShape* s = FOwner->Shape(); s && !s->Preview()) {
        s->SetPreview(true);
        FPreviewSet = true;
    }
}

void TInlaySlider::Moved(int32_t Position)
{
    // The edit follows the drag of a bar that applies on release.
    if (FProtocol != spApplyOnRelease || !FEdit) return;
    const QSignalBlocker block(FEdit);
    FEdit->setValue(EditOfValue(ValueOfPosition(Position)));
}

void TInlaySlider::Released()
{
    if (FProtocol == spApplyOnRelease) {
        // The guard has to fall first, or BarChange would return without applying the value.
        FDontChange = false;
        BarChange();
    } else {
        FStep.End(*FOwner);
    }
    if (FPreviewSet) {
        FPreviewSet = false;
        if (TdtpEffectShape* s = FOwner->Shape()) s->SetPreview(false);
    }
}

void TInlaySlider::Apply()
{
    const double v = ValueOfPosition(FBar->value());
    // Keys, the wheel and the number edit change the bar with its handle up, so each of their
    // changes is recorded at once.
    const bool gesture = FProtocol != spApplyOnRelease && FBar->isSliderDown();
    FStep.Apply(
        *FOwner, gesture, [this, v] { Write(v); },
        [this] {
            // The same saver serves twice: at the first change it captures the old value, at the
            // end of the gesture the final one.
            const double old = Read();
            return std::function<void()>([this, old] { Write(old); });
        });
}

void TInlaySlider::BarChange()
{
    switch (FProtocol) {
    case spApplyOnRelease: {
        if (FDontChange) return;
        if (FOwner->IsUpdating()) return;
        {
            const TFlagScope guard(FDontChange);
            Apply();
            LoadEdit(ValueOfPosition(FBar->value()));
        }
        // The refresh the change caused skipped this bar's controls: they load now.
        FOwner->SetEffect(FOwner->Effect());
        break;
    }
    case spApplyOnChange:
        // The guard FDontChange is not tested for this protocol: EditChange sets it and still
        // relies on this handler to apply the value.
        if (FOwner->IsUpdating()) return;
        Apply();
        break;
    case spApplyOnChangeGuarded:
        if (FDontChange || FOwner->IsUpdating()) return;
        Apply();
        LoadEdit(ValueOfPosition(FBar->value()));
        break;
    }
}

void TInlaySlider::EditChange()
{
    if (FDontChange || FOwner->IsUpdating()) return;
    if (FProtocol == spApplyOnChange) {
        // The guard does not stop the write; it lets the inlay's UpdateControls see that the edit
        // is the source and leave its text alone.
        const TFlagScope guard(FDontChange);
        FBar->setValue(PositionOfEdit(FEdit->value()));
    } else {
        // Moving the bar applies through its handler.
        FBar->setValue(PositionOfEdit(FEdit->value()));
    }
}

// ---- value labels ----------------------------------------------------------------------------

QString FormatValue(const char* Format, double Value)
{
    // NaN and infinity show as zero, so "%3.1f" gives "0.0". The format must take a double here
    // and an int in the overload below.
    return QString::asprintf(Format, std::isfinite(Value) ? Value : 0.0);
}

QString FormatValue(const char* Format, int32_t Value)
{
    return QString::asprintf(Format, int(Value));
}

} // namespace plakora
