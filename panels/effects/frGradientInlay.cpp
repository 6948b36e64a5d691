/*
 * Edits a gradient effect: the channels it replaces, its palette from two colours, a preset or
 * colour stops, its direction, fill method and source, and gradient files picked from thumbnails
 * or saved. UpdateControls carries the effect's values into the controls, and the handlers carry
 * them back, doing nothing while FUpdating is set. Simple changes go through Edit as one undo
 * step. Alpha drags and the gradient builder instead take an image of the effect first, change it
 * with undo recording off and record the whole as one step at the end, so the image must come
 * before the first change.
 */
#include "frGradientInlay.h"

#include "EffectServices.h"

#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/model/dtpDocument.h"
#include "panels/dialogs/stats.h"
#include "panels/gradients/GradBuilder.h"
#include "panels/gradients/GradientFile.h"
#include "panels/gradients/GradientThumbs.h"
#include "platform/core/FlagScope.h"
#include "platform/core/NamedText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>

#include <exception>

namespace plakora {

namespace {

// The progress form busy for the life of the object.
class TBusyScope
{
public:
    explicit TBusyScope(Tstats* Form) : FForm(Form)
    {
        if (FForm) FForm->BeginBusy();
    }
    ~TBusyScope()
    {
        // The form may be destroyed during the work; the QPointer is null then and the call is
        // skipped.
        if (FForm) FForm->EndBusy();
    }
    // A copy would call EndBusy a second time for a single BeginBusy.
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    QPointer<Tstats> FForm;
};

// Adds the names in array order, so a row's index is the number the effect stores; SelectIndex and
// the change handlers use it without conversion.
template <size_t N> void FillNames(QComboBox* Box, const std::array<const char*, N>& Names)
{
    for (const char* n : Names)
        Box->addItem(QString::fromLatin1(n));
}

// Selects a row without signals. An index outside the list shows no row at all: with 5 rows, 4
// selects the last one, while 5 or -3 gives -1.
void SelectIndex(QComboBox* Box, int32_t Index)
{
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index >= 0 && Index < Box->count() ? Index : -1);
}

} // namespace

// Builds the controls from top to bottom, fills the fixed lists and connects the handlers last, so
// the values set while building reach no handler of this class.
TfrGradientInlay::TfrGradientInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frgradientinlay"));
    SetTitle(QStringLiteral("Gradient"));
    // Wheel turns over the lists and bars must not scroll the box away under the mouse.
    sPanel1->viewport()->installEventFilter(this);

    auto radio = [](QWidget* Owner, const char* Name, const char* Caption) {
        auto* r = new QRadioButton(QLatin1String(Caption), Owner);
        r->setObjectName(QLatin1String(Name));
        return r;
    };
    // The label on a row above the channels: "Alpha" grows much in translation.
    auto* replaceLabel = new QLabel(QStringLiteral("Replace:"), Content());
    replaceLabel->setObjectName(QStringLiteral("lbReplace"));
    AddWideRow(replaceLabel);
    auto* replace = new QWidget(Content());
    auto* rl = new QHBoxLayout(replace);
    rl->setContentsMargins(0, 0, 0, 0);
    rbRed = radio(replace, "rbRed", "R");
    rbGreen = radio(replace, "rbGreen", "G");
    rbBlue = radio(replace, "rbBlue", "B");
    // The channels' letters say what they are in their hints.
    rbRed->setToolTip(QStringLiteral("Red channel"));
    rbGreen->setToolTip(QStringLiteral("Green channel"));
    rbBlue->setToolTip(QStringLiteral("Blue channel"));
    rbAlpha = radio(replace, "rbAlpha", "Alpha");
    rbAny = radio(replace, "rbAny", "Any");
    // Without a visible button the user cannot choose this mode, but an effect that has it still
    // checks the button, which clears the four visible ones.
    rbAny->hide();
    FReplaceGroup = new QButtonGroup(this);
    int id = 0;
    // The ids count 0 to 4 in this order and are cast to and from TdtpReplaceType, so the order of
    // the buttons must match that enumeration.
    for (QRadioButton* r : {rbRed, rbGreen, rbBlue, rbAlpha, rbAny}) {
        rl->addWidget(r);
        FReplaceGroup->addButton(r, id++);
    }
    rl->addStretch(1);
    AddWideRow(replace);

    sGroupBox1 = new QGroupBox(QStringLiteral("Colors:"), Content());
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto* gl = new QGridLayout(sGroupBox1);
    gl->setContentsMargins(8, 6, 8, 6);
    gl->setVerticalSpacing(4);
    rbUseColors = radio(sGroupBox1, "rbUseColors", " 2 colors:");
    cpbColor1 = new TEffectColorButton(sGroupBox1);
    cpbColor1->setObjectName(QStringLiteral("cpbColor1"));
    cpbColor2 = new TEffectColorButton(sGroupBox1);
    cpbColor2->setObjectName(QStringLiteral("cpbColor2"));
    gl->addWidget(rbUseColors, 0, 0);
    gl->addWidget(cpbColor1, 0, 1);
    gl->addWidget(cpbColor2, 0, 2);
    auto alphaBar = [this](const char* Name) {
        QSlider* b = NewBar(Name, 0, 255, 1, 50, 0);
        b->setParent(sGroupBox1);
        // Opaque until an effect is loaded; the bar is not connected yet, so no effect is changed.
        b->setValue(255);
        return b;
    };
    trbAlpha1 = alphaBar("trbAlpha1");
    trbAlpha2 = alphaBar("trbAlpha2");
    auto* alphaLabel = new QLabel(QStringLiteral("Alpha:"), sGroupBox1);
    alphaLabel->setObjectName(QStringLiteral("Label2"));
    gl->addWidget(alphaLabel, 1, 0, Qt::AlignRight);
    gl->addWidget(trbAlpha1, 1, 1);
    gl->addWidget(trbAlpha2, 1, 2);
    rbUsePreset = radio(sGroupBox1, "rbUsePreset", "Preset palette");
    cbbPreset = new QComboBox(sGroupBox1);
    cbbPreset->setObjectName(QStringLiteral("cbbPreset"));
    gl->addWidget(rbUsePreset, 2, 0);
    gl->addWidget(cbbPreset, 2, 1, 1, 2);
    rbCustom1 = radio(sGroupBox1, "rbCustom1", "Custom");
    sBitBtn1 = new QPushButton(QStringLiteral("Modify"), sGroupBox1);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    gl->addWidget(rbCustom1, 3, 0);
    gl->addWidget(sBitBtn1, 3, 1, 1, 2);
    gl->setColumnStretch(1, 1);
    gl->setColumnStretch(2, 1);
    FPaletteGroup = new QButtonGroup(this);
    // The ids are the palette methods themselves, which lets UpdateControls compare them directly
    // with the effect's method.
    FPaletteGroup->addButton(rbUseColors, pmTwoColors);
    FPaletteGroup->addButton(rbUsePreset, pmPreset);
    FPaletteGroup->addButton(rbCustom1, pmColorStops);
    AddWideRow(sGroupBox1);

    cbbDirection = new QComboBox(Content());
    cbbDirection->setObjectName(QStringLiteral("cbbDirection"));
    AddRow({NewLabel("Label3", QStringLiteral("Direction:")), cbbDirection});
    cbbFillMethod = new QComboBox(Content());
    cbbFillMethod->setObjectName(QStringLiteral("cbbFillMethod"));
    AddRow({NewLabel("Label4", QStringLiteral("Fill method:")), cbbFillMethod});

    sBitBtn2 = new QPushButton(QStringLiteral("Save"), Content());
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    AddRow({sBitBtn2});
    ImageEnMGrad2 = NewGradientThumbnailView(Content(), "ImageEnMGrad2", 36, 8);
    // Comes to 2 * 52 + 4 = 108 pixels at the least.
    ImageEnMGrad2->setMinimumHeight(2 * (36 + 16) + 4);
    AddWideRow(ImageEnMGrad2);

    cbbSource = new QComboBox(Content());
    cbbSource->setObjectName(QStringLiteral("cbbSource"));
    // The box is in no row and stays hidden, yet UpdateControls fills it and its handler is
    // connected.
    cbbSource->hide();

    FillNames(cbbPreset, GradientPresetNames);
    FillNames(cbbDirection, GradientDirectionNames);
    FillNames(cbbFillMethod, GradientFillMethodNames);
    // The presets, directions and fill methods are fixed lists: the language files word them.
    cbbPreset->setProperty("lngItems", true);
    cbbDirection->setProperty("lngItems", true);
    cbbFillMethod->setProperty("lngItems", true);
    // The translated names may be longer than the English ones the boxes were sized for.
    cbbPreset->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbbDirection->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbbFillMethod->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // The signals clicked, idClicked and activated come from the user only, not from setChecked or
    // setCurrentIndex. The alpha bars use valueChanged, which also fires for setValue, so loading
    // them needs signal blockers.
    connect(FReplaceGroup, &QButtonGroup::idClicked, this, [this](int i) { ReplaceClick(i); });
    connect(rbUseColors, &QRadioButton::clicked, this, [this] { rbUseColorsClick(); });
    connect(rbUsePreset, &QRadioButton::clicked, this, [this] { rbUsePresetClick(); });
    connect(rbCustom1, &QRadioButton::clicked, this, [this] { rbCustom1Click(); });
    cpbColor1->OnChange = [this](TEffectColorButton*) { cpbColor12Change(); };
    cpbColor2->OnChange = [this](TEffectColorButton*) { cpbColor21Change(); };
    connect(trbAlpha1, &QSlider::valueChanged, this, [this] { trbAlpha1Change(); });
    connect(trbAlpha2, &QSlider::valueChanged, this, [this] { trbAlpha2Change(); });
    // Press and release frame a drag, so that its many value changes become one undo step.
    for (QSlider* b : {trbAlpha1, trbAlpha2}) {
        connect(b, &QSlider::sliderPressed, this, [this] { AlphaPressed(); });
        connect(b, &QSlider::sliderReleased, this, [this] { AlphaReleased(); });
    }
    connect(cbbPreset, &QComboBox::activated, this, [this] { cbbPresetChange(); });
    connect(cbbDirection, &QComboBox::activated, this, [this] { cbbDirectionChange(); });
    connect(cbbFillMethod, &QComboBox::activated, this, [this] { cbbFillMethodChange(); });
    connect(cbbSource, &QComboBox::activated, this, [this] { cbbSourceChange(); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
    connect(ImageEnMGrad2, &QListWidget::itemPressed, this, [this](QListWidgetItem* Item) {
        // A press applies the gradient at once, but only with the left button; a right press
        // changes nothing.
        if (QApplication::mouseButtons() & Qt::LeftButton) ImageEnMGrad2ImageSelect(Item);
    });
    // Lets the keyboard apply the current thumbnail as well.
    connect(ImageEnMGrad2, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* Item) { ImageEnMGrad2ImageSelect(Item); });
}

TfrGradientInlay::~TfrGradientInlay() = default;

bool TfrGradientInlay::eventFilter(QObject* Watched, QEvent* Event)
{
    // Returning true swallows the wheel event before the scroll area sees it; other events go on
    // to the base class.
    if (Watched == sPanel1->viewport() && Event->type() == QEvent::Wheel) return true;
    return TfrInlay::eventFilter(Watched, Event);
}

TdtpGradientEffect* TfrGradientInlay::Gradient() const
{
    return dynamic_cast<TdtpGradientEffect*>(Effect());
}

// Null when the host is not a gradient host. The inlay then still edits, but has no gradient
// folders, menu captions or progress form, and the Save button does nothing.
TfrGradientHost* TfrGradientInlay::GradientHost() const
{
    return dynamic_cast<TfrGradientHost*>(Host());
}

QStringList TfrGradientInlay::GradientDirs() const
{
    const TfrGradientHost* h = GradientHost();
    return h ? h->GradientDirs() : QStringList();
}

void TfrGradientInlay::FillThumbnails()
{
    // Without a host the back colour is an invalid QColor.
    FillGradientThumbnails(ImageEnMGrad2, GradientDirs(),
                           Host() ? Host()->EffectSkinBackColor() : QColor());
}

void TfrGradientInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    TdtpGradientEffect* e = Gradient();
    if (!e) return;
    if (const TfrGradientHost* h = GradientHost()) {
        const QString save = h->GradientMenuCaption(QStringLiteral("Save1"));
        const QString edit = h->GradientMenuCaption(QStringLiteral("Edit1"));
        // An empty caption from the host keeps the button's present text.
        if (!save.isEmpty()) sBitBtn2->setText(save);
        if (!edit.isEmpty()) sBitBtn1->setText(edit);
    }
    // Only an empty list is filled here, so an ordinary refresh does not read the folders again;
    // saving calls FillThumbnails itself.
    if (ImageEnMGrad2->count() == 0) FillThumbnails();

    if (QAbstractButton* r = FReplaceGroup->button(int(e->Replace()))) {
        const QSignalBlocker block(FReplaceGroup);
        r->setChecked(true);
    }
    {
        // Only the three methods the user chooses have a button; a stored palette shows none.
        FPaletteGroup->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so exclusiveness is off
        // during the loop. This way all three can end unchecked, for a palette method without a
        // button.
        for (QAbstractButton* b : FPaletteGroup->buttons()) {
            const QSignalBlocker block(b);
            b->setChecked(FPaletteGroup->id(b) == int(e->PaletteMethod()));
        }
        FPaletteGroup->setExclusive(true);
    }
    // Each effect colour is split over two controls: the button shows the colour, the bar below it
    // the alpha. The handlers join the two again.
    cpbColor1->SetColor(WinColor(e->Color1()));
    cpbColor2->SetColor(WinColor(e->Color2()));
    {
        const QSignalBlocker b1(trbAlpha1), b2(trbAlpha2);
        trbAlpha1->setValue(AlphaComponent(e->Color1()));
        trbAlpha2->setValue(AlphaComponent(e->Color2()));
    }
    SelectIndex(cbbPreset, e->Preset());
    SelectIndex(cbbDirection, e->Direction());
    SelectIndex(cbbFillMethod, e->FillMethod());
    // The builder edits colour stops, so its button is enabled only while the palette comes from
    // them.
    sBitBtn1->setEnabled(e->PaletteMethod() == pmColorStops);
    {
        const QSignalBlocker block(cbbSource);
        // Filled anew on each call, because the entries depend on the effect's place in the stack
        // and on the names of those before it.
        cbbSource->clear();
        cbbSource->addItem(QStringLiteral("Previous effect"));
        cbbSource->addItem(QStringLiteral("Original shape"));
        if (TdtpEffectShape* s = Shape()) {
            const int32_t self = s->EffectIndexOf(e);
            // Only effects below this one are offered as a source. The captions count from 1, the
            // stack from 0.
            for (int32_t i = 0; i < self; ++i)
                cbbSource->addItem(
                    QStringLiteral("Effect %1 (%2)").arg(i + 1).arg(s->Effects(i)->EffectName()));
        }
        // Sources start at -2, hence the shift by two: -2 is row 0 (previous effect), -1 row 1
        // (original shape), 0 row 2 (first effect). For the effect at index 3 the box has 5 rows;
        // source 2 selects row 4, while source 3 would be row 5 and shows nothing.
        cbbSource->setCurrentIndex(e->Source() + 2 < cbbSource->count() ? e->Source() + 2 : -1);
    }
}

// ---- one change, one step ----------------------------------------------------------------------

void TfrGradientInlay::Edit(const std::function<void(TdtpGradientEffect&)>& Change)
{
    TdtpGradientEffect* e = Gradient();
    if (!e) return;
    // Change is captured by reference, so it has to run before this call returns.
    EditAsOneStep([&Change, e] { Change(*e); });
}

// ---- handlers --------------------------------------------------------------------------------

void TfrGradientInlay::ReplaceClick(int32_t Mode)
{
    if (FUpdating || !Gradient()) return;
    // Mode is the id of the clicked button, given in the constructor.
    Edit([Mode](TdtpGradientEffect& e) { e.SetReplace(TdtpReplaceType(Mode)); });
}

void TfrGradientInlay::rbUseColorsClick()
{
    if (FUpdating || !Gradient()) return;
    Edit([](TdtpGradientEffect& e) { e.SetPaletteMethod(pmTwoColors); });
}

void TfrGradientInlay::rbUsePresetClick()
{
    if (FUpdating || !Gradient()) return;
    Edit([](TdtpGradientEffect& e) { e.SetPaletteMethod(pmPreset); });
}

void TfrGradientInlay::rbCustom1Click()
{
    TdtpGradientEffect* e = Gradient();
    if (FUpdating || !e) return;
    // One step with the builder it may open.
    const TEffectImage before = TakeEffectImage();
    // An effect without stops gets the two shown colours as its first stops, at positions 0 and 1,
    // so the builder has something to start from. An effect that has stops just switches to them
    // and the builder stays closed.
    const bool empty = e->Stops().Count() == 0;
    if (empty) {
        const TdtpUndoOff off(Document());
        e->Stops().AddStop(Color32(cpbColor1->Color()), 0);
        e->Stops().AddStop(Color32(cpbColor2->Color()), 1);
    }
    // False means the inlay or the effect is no longer the same, so neither e nor a member may be
    // touched after it. A cancelled builder gives true, and the two stops added above remain.
    if (empty && !RunBuilder(*e)) return;
    {
        const TdtpUndoOff off(Document());
        e->SetPaletteMethod(pmColorStops);
    }
    // Covers the added stops, the builder's changes and the new palette method together.
    RecordEffectImageStep(before);
}

void TfrGradientInlay::cpbColor12Change()
{
    if (FUpdating || !Gradient()) return;
    // The button's colour replaces only red, green and blue; the alpha comes from the effect's
    // present colour. If Color1 has alpha 128 and the user picks red, the result is red with alpha
    // 128.
    const TColor c = cpbColor1->Color();
    Edit([c](TdtpGradientEffect& e) {
        e.SetColor1(SetAlpha(Color32(c), AlphaComponent(e.Color1())));
    });
}

void TfrGradientInlay::cpbColor21Change()
{
    if (FUpdating || !Gradient()) return;
    const TColor c = cpbColor2->Color();
    Edit([c](TdtpGradientEffect& e) {
        e.SetColor2(SetAlpha(Color32(c), AlphaComponent(e.Color2())));
    });
}

// Starts a drag: the image taken here is the state that undo returns to. Both bars share the flag
// and the image.
void TfrGradientInlay::AlphaPressed()
{
    if (FUpdating || !Gradient()) return;
    FAlphaHeld = true;
    FAlphaBefore = TakeEffectImage();
}

void TfrGradientInlay::AlphaReleased()
{
    // A release whose press was ignored records nothing.
    if (!FAlphaHeld) return;
    // Cleared before the step is recorded, so that later value changes go through Edit again.
    FAlphaHeld = false;
    const TEffectImage before = std::move(FAlphaBefore);
    FAlphaBefore = {};
    RecordEffectImageStep(before);
}

// Writes a bar's value as the alpha of Color1 (First) or Color2 and keeps the colour itself.
void TfrGradientInlay::AlphaChange(QSlider* Bar, bool First)
{
    TdtpGradientEffect* e = Gradient();
    if (FUpdating || !e) return;
    const auto alpha = uint8_t(std::clamp(Bar->value(), 0, 255));
    auto set = [alpha, First](TdtpGradientEffect& g) {
        if (First)
            g.SetColor1(SetAlpha(g.Color1(), alpha));
        else
            g.SetColor2(SetAlpha(g.Color2(), alpha));
    };
    // During a drag the effect changes at every move without an undo step; AlphaReleased records
    // the one step for all of them. A change without a drag, such as an arrow key, is a step of
    // its own.
    if (FAlphaHeld) {
        const TdtpUndoOff off(Document());
        set(*e);
        return;
    }
    Edit(set);
}

void TfrGradientInlay::trbAlpha1Change()
{
    AlphaChange(trbAlpha1, true);
}

void TfrGradientInlay::trbAlpha2Change()
{
    AlphaChange(trbAlpha2, false);
}

void TfrGradientInlay::cbbPresetChange()
{
    // Index -1, a box without a selected row, is not written to the effect.
    if (FUpdating || !Gradient() || cbbPreset->currentIndex() < 0) return;
    const int32_t i = cbbPreset->currentIndex();
    Edit([i](TdtpGradientEffect& e) { e.SetPreset(i); });
}

void TfrGradientInlay::cbbDirectionChange()
{
    if (FUpdating || !Gradient() || cbbDirection->currentIndex() < 0) return;
    const int32_t i = cbbDirection->currentIndex();
    Edit([i](TdtpGradientEffect& e) { e.SetDirection(i); });
}

void TfrGradientInlay::cbbFillMethodChange()
{
    if (FUpdating || !Gradient() || cbbFillMethod->currentIndex() < 0) return;
    const int32_t i = cbbFillMethod->currentIndex();
    Edit([i](TdtpGradientEffect& e) { e.SetFillMethod(i); });
}

void TfrGradientInlay::cbbSourceChange()
{
    if (FUpdating || !Gradient() || cbbSource->currentIndex() < 0) return;
    // Reverses the shift in UpdateControls: row 0 gives -2, row 1 gives -1, row 2 the effect at
    // index 0.
    const int32_t source = cbbSource->currentIndex() - 2;
    Edit([source](TdtpGradientEffect& e) { e.SetSource(source); });
}

// Runs the gradient builder on the effect's stops and rebuilds the palette. It records no undo
// step: the caller takes the image before and records after. The result is true after OK and after
// Cancel alike, and false only when the inlay is gone or no longer shows this effect.
bool TfrGradientInlay::RunBuilder(TdtpGradientEffect& Effect)
{
    // exec runs an event loop in which the inlay or the effect can be deleted, so both are watched
    // through weak references instead of plain pointers.
    const QPointer<TfrGradientInlay> self(this);
    const std::weak_ptr<const void> life = Effect.Lifetime();
    bool accepted = false;
    {
        TGradBuilder builder(window());
        builder.SetGradientDirs(GradientDirs());
        builder.OnError = [self](const QString& Message) {
            if (self && self->Host()) self->Host()->EffectInformation(Message);
        };
        builder.PutStops(Effect.Stops(), Effect.StopsAlpha());
        accepted = builder.exec() == QDialog::Accepted;
        // The inlay or its effect may have gone while the dialog ran.
        if (!self || life.expired() || Gradient() != &Effect) return false;
        // Only an accepted dialog writes its stops back.
        if (accepted) {
            const TdtpUndoOff off(Document());
            builder.ReadStops(Effect.Stops(), Effect.StopsAlpha());
        }
    }
    // Through the stored palette and back: the palette is built from the stops anew.
    const TdtpUndoOff off(Document());
    Effect.SetPaletteMethod(pmCustom);
    Effect.SetPaletteMethod(pmColorStops);
    return true;
}

void TfrGradientInlay::sBitBtn1Click()
{
    TdtpGradientEffect* e = Gradient();
    if (FUpdating || !e) return;
    const TEffectImage before = TakeEffectImage();
    if (RunBuilder(*e)) RecordEffectImageStep(before);
}

void TfrGradientInlay::ApplyGradientFile(const QString& FileName)
{
    if (!Gradient()) return;
    TGradientFileValues values;
    try {
        // The file is read completely before the effect is touched, so a failed read shows its
        // message, changes nothing and leaves no undo step.
        values = ReadGradientFile(FileName);
    } catch (const std::exception& x) {
        if (Host()) Host()->EffectInformation(GradientReadFailure(FileName, x));
        return;
    }
    // The thumbnail list sends no signals during the edit, so the edit cannot select a gradient
    // again.
    const QSignalBlocker block(ImageEnMGrad2);
    Edit([&values](TdtpGradientEffect& e) { ApplyGradientValues(values, e); });
}

void TfrGradientInlay::ImageEnMGrad2ImageSelect(QListWidgetItem* Item)
{
    if (FUpdating) return;
    // Press and activation both end here; an item that yields no file name is ignored.
    const QString file = GradientFileOfItem(Item);
    if (!file.isEmpty()) ApplyGradientFile(file);
}

// Writes the effect's gradient to FileName and tells whether that worked. Without a gradient
// effect or with a blank name it returns false and shows no message; a failed write is reported
// through the host.
bool TfrGradientInlay::SaveGradient(const QString& FileName)
{
    TdtpGradientEffect* e = Gradient();
    TfrGradientHost* h = GradientHost();
    if (!e || FileName.trimmed().isEmpty()) return false;
    // Whatever happens, the progress form ends and undo recording comes back on.
    const TBusyScope busy(h ? h->GradientProgress() : nullptr);
    bool written = false;
    {
        const TdtpUndoOff off(Document());
        try {
            SaveGradientFile(*e, FileName);
            written = true;
        } catch (const EGradientFileError& x) {
            if (Host()) Host()->EffectInformation(x.Message());
        } catch (const std::exception& x) {
            if (Host())
                Host()->EffectInformation(
                    NamedText(QStringLiteral("strGradientCannotSave"),
                              QStringLiteral("Cannot save the gradient \"%s\": %s"),
                              {FileName, QString::fromUtf8(x.what())}));
        }
    }
    // Runs after a failure too, with undo recording on again but the progress form still busy.
    FillThumbnails();
    return written;
}

void TfrGradientInlay::sBitBtn2Click()
{
    TfrGradientHost* h = GradientHost();
    if (FUpdating || !Gradient() || !h) return;
    const QString dir = h->GradientSaveDir();
    // mkpath also succeeds when the folder exists already, so the message appears only for an
    // empty path or a folder that cannot be made.
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        if (Host())
            Host()->EffectInformation(NamedText(
                QStringLiteral("strGradientFolderFailed"),
                QStringLiteral("Cannot create the folder \"%s\" for gradient files"), {dir}));
        return;
    }
    // An empty name saves nothing, but the thumbnails are still read again; otherwise SaveGradient
    // refreshes them.
    const QString name = h->GradientSaveFileName(dir);
    // The inlay may have been given another effect while the dialog ran.
    if (!name.isEmpty() && Gradient())
        SaveGradient(name);
    else
        FillThumbnails();
}

} // namespace plakora
