/*
 * Shows a shape's effects in one list and the kinds that can be added in another, with the
 * settings frame of the chosen effect below them. UpdateControls takes the first shape, rebuilds
 * FVisible, which maps list rows to effect indices, and lets ShowInlay pick a frame from the table
 * of inlay classes. The handlers that change the effects translate a row through FVisible, alter
 * the shape and finish with Reload. FEffectIndex counts hidden effects too, so it must go through
 * FVisible before it can be matched with a row. The mirror and flip boxes act on every shape of
 * the frame instead.
 */
#include "frEffect.h"

#include "EffectServices.h"
#include "StyleFiles.h"
#include "frColorInlays.h"
#include "frFilterInlays.h"
#include "frGradientInlay.h"
#include "frInlay.h"
#include "frKnobInlays.h"
#include "frShapeInlays.h"
#include "frTextureInlay.h"

#include "panels/ItemCount.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShellServices.h"
#include "engine/text/dtpTextBaseShape.h"
#include "platform/core/NamedText.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace plakora {

// ---- rows and captions -----------------------------------------------------------------------

std::vector<int32_t> VisibleEffectIndices(const TdtpEffectShape* Shape)
{
    // The result maps list rows to effect indices in ascending order. A null shape gives an empty
    // map, which is why callers may loop over it without testing the shape again.
    std::vector<int32_t> rows;
    if (!Shape) return rows;
    const int32_t n = Shape->EffectCount();
    rows.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const TdtpEffect* e = Shape->Effects(i);
        // A hidden kind keeps its index but gets no row. With effects shadow, CMYK, blur the
        // result is {0, 2}, so row 1 stands for effect 2.
        if (dynamic_cast<const TdtpImageEnEffect*>(e) ||
            dynamic_cast<const TdtpTransparentEffect*>(e) || dynamic_cast<const TdtpCMYKEffect*>(e))
            continue;
        rows.push_back(i);
    }
    return rows;
}

// The order and the number of rows matter: FillAvailableList drops rows 7 and 0 by position, and
// only while it finds sixteen. The first string is the key matched against an effect's name, the
// second is the text shown.
const std::array<TEffectKindRow, 16> EffectKindRows = {{
    {"Mask", "Mask"},
    {"Brightness/Contrast", "Brightness/Contrast"},
    {"HSL Adjustment", "HSL Adjustment"},
    {"Sepia", "Sepia"},
    {"Shadow", "Shadow"},
    {"Frame", "Frame"},
    {"Gradient", "Gradient"},
    {"AlphaToColor", "Alpha to Color"},
    {"Texture", "Texture"},
    {"Reflection", "Reflection"},
    {"Blur", "Blur"},
    {"WhiteBalance", "White Balance"},
    {"Noise", "Noise"},
    {"Bevel", "Bevel"},
    {"MotionBlur", "Motion Blur"},
    {"Sharpen", "Sharpen"},
}};

// ---- inlay classes ---------------------------------------------------------------------------

namespace {

// Pairs an effect class with the name and factory of its settings frame. The name also serves as
// identity: ShowInlay keeps the current frame as long as the name stays the same.
struct TInlayRow
{
    TdtpEffectClass EffectClass;
    TInlayClass Inlay;
};

// The lambda captures nothing, so the factory can be kept and called at any time; the frame it
// makes belongs to the parent passed in.
template <class T> TInlayFactory Factory()
{
    return [](QWidget* Parent) -> TfrInlay* { return new T(Parent); };
}

// The table is a local static filled on first use, so RegisterInlayClass finds the built-in rows
// in place whenever it is called. It is handed out by mutable reference and changes only there.
std::vector<TInlayRow>& InlayRows()
{
    static std::vector<TInlayRow> rows = [] {
        std::vector<TInlayRow> r = {
            {TdtpBrightContrEffect::StaticClass(),
             {QStringLiteral("TfrBrightContrInlay"), Factory<TfrBrightContrInlay>()}},
            {TdtpHSLAdjustEffect::StaticClass(),
             {QStringLiteral("TfrHslAdjustInlay"), Factory<TfrHslAdjustInlay>()}},
            {TdtpShadowEffect::StaticClass(),
             {QStringLiteral("TfrShadowInlay"), Factory<TfrShadowInlay>()}},
            {TdtpFrameEffect::StaticClass(),
             {QStringLiteral("TfrFrameInlay"), Factory<TfrFrameInlay>()}},
            {TdtpTextureEffect::StaticClass(),
             {QStringLiteral("TfrTextureInlay"), Factory<TfrTextureInlay>()}},
            {TdtpGradientEffect::StaticClass(),
             {QStringLiteral("TfrGradientInlay"), Factory<TfrGradientInlay>()}},
            {TdtpSepiaEffect::StaticClass(),
             {QStringLiteral("TfrSepiaInlay"), Factory<TfrSepiaInlay>()}},
            {TdtpReflectionEffect::StaticClass(),
             {QStringLiteral("TfrReflectInlay"), Factory<TfrReflectInlay>()}},
            {TdtpMaskEffect::StaticClass(),
             {QStringLiteral("TfrMaskInlay"), Factory<TfrMaskInlay>()}},
            {TdtpBlurEffect::StaticClass(),
             {QStringLiteral("TfrBlurInlay"), Factory<TfrBlurInlay>()}},
            {TdtpWhiteBalanceEffect::StaticClass(),
             {QStringLiteral("TfrWhiteInlay"), Factory<TfrWhiteInlay>()}},
            {TdtpNoiseEffect::StaticClass(),
             {QStringLiteral("TfrNoiseInlay"), Factory<TfrNoiseInlay>()}},
            {TdtpBevelEffect::StaticClass(),
             {QStringLiteral("TfrBevelInlay"), Factory<TfrBevelInlay>()}},
            {TdtpMotionBlurEffect::StaticClass(),
             {QStringLiteral("TfrMotionBlurInlay"), Factory<TfrMotionBlurInlay>()}},
            {TdtpSharpenEffect::StaticClass(),
             {QStringLiteral("TfrSharpenInlay"), Factory<TfrSharpenInlay>()}},
        };
        return r;
    }();
    return rows;
}

} // namespace

// A class already in the table has its row replaced in place and so keeps its rank in the search;
// a new class goes to the end. A null class is ignored. An editor that is already showing a frame
// keeps it until the frame's name changes, so a new factory under the old name does not touch it.
void RegisterInlayClass(TdtpEffectClass EffectClass, const QString& Name, TInlayFactory Create)
{
    if (!EffectClass) return;
    std::vector<TInlayRow>& rows = InlayRows();
    for (TInlayRow& r : rows)
        if (r.EffectClass == EffectClass) {
            r.Inlay = {Name, std::move(Create)};
            return;
        }
    rows.push_back({EffectClass, {Name, std::move(Create)}});
}

// Returns copies in table order. The plain TfrInlay that InlayClassFor falls back on is not a row
// of its own and is missing here unless someone registers it.
std::vector<TInlayClass> RegisteredInlayClasses()
{
    std::vector<TInlayClass> out;
    for (const TInlayRow& r : InlayRows())
        out.push_back(r.Inlay);
    return out;
}

// The first row whose class the effect inherits from wins, so a base class placed earlier also
// takes the effects derived from it. A null effect, or one that matches no row, gets the plain
// TfrInlay, so the caller always has a factory to call.
TInlayClass InlayClassFor(const TdtpEffect* Effect)
{
    if (Effect)
        for (const TInlayRow& r : InlayRows())
            if (EffectClassInheritsFrom(Effect->ClassType(), r.EffectClass)) return r.Inlay;
    return {QStringLiteral("TfrInlay"), Factory<TfrInlay>()};
}

// ---- mirrored and flipped --------------------------------------------------------------------

TfrEffectBase::TfrEffectBase(QWidget* Parent) : TfrBase(Parent)
{
    setObjectName(QStringLiteral("frEffectBase"));
    chbMirrored = new QCheckBox(QStringLiteral("Mirrored"), Content());
    chbMirrored->setObjectName(QStringLiteral("chbMirrored"));
    chbMirrored->move(14, 186);
    chbFlipped = new QCheckBox(QStringLiteral("Flipped"), Content());
    chbFlipped->setObjectName(QStringLiteral("chbFlipped"));
    // Under the other by its height less a pixel or two of margin, so that neither covers
    // the other's text.
    chbFlipped->move(14, 204);
    Content()->setMinimumHeight(224);
    connect(chbMirrored, &QCheckBox::clicked, this, [this] { chbMirroredClick(); });
    connect(chbFlipped, &QCheckBox::clicked, this, [this] { chbFlippedClick(); });
}

// The boxes show the state of the first shape only. With no shapes the method returns early and
// leaves title and boxes as they were; TfrEffect::UpdateControls calls this first and then sets
// its own title.
void TfrEffectBase::UpdateControls()
{
    TfrBase::UpdateControls();
    if (ShapeCount() == 0) return;
    const QString title =
        ShellLangConstant(QStringLiteral("strShapeEffects"), QStringLiteral("Shape Effects"));
    TitleLabel()->setText(ShapeCount() == 1 ? title : TitleWithItemCount(title, ShapeCount()));
    // Setting the boxes from the shape must not look like a change made by the user, so their
    // signals are held back until the method returns.
    const QSignalBlocker m(chbMirrored), f(chbFlipped);
    chbMirrored->setChecked(GetShape(0)->Mirrored());
    chbFlipped->setChecked(GetShape(0)->Flipped());
}

// Gives every shape the state of the box instead of toggling each one. If the first shape is
// mirrored and the second is not, a click clears the box and both end up unmirrored.
void TfrEffectBase::chbMirroredClick()
{
    if (FIsUpdating) return;
    // Must stay alive until the loop is done, so that the changes to all the shapes fall within
    // one scope.
    const TShapeChangeScope step(*this);
    for (TdtpShape* s : FShapes)
        s->SetMirrored(chbMirrored->isChecked());
}

// Works like chbMirroredClick: the box's new state goes to all shapes, whatever each had before.
void TfrEffectBase::chbFlippedClick()
{
    if (FIsUpdating) return;
    const TShapeChangeScope step(*this);
    for (TdtpShape* s : FShapes)
        s->SetFlipped(chbFlipped->isChecked());
}

// ---- the editor ------------------------------------------------------------------------------

namespace {

// Lays the two lists out over the width of the box they sit in, with the buttons between
// them, whenever the box changes its size: the effects' names take all the room there is.
// (Also what a list does when its own view changes its width.)
class TEffectListsLayout : public QObject
{
public:
    using TLayout = std::function<void(int)>;
    // The watched box is also the parent, so the filter lives exactly as long as the box and needs
    // no other owner.
    TEffectListsLayout(QWidget* Box, TLayout Layout) : QObject(Box), FLayout(std::move(Layout))
    {
        Box->installEventFilter(this);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // The resize event arrives after the widget has its new size, so width() is already the
        // new one. The cast holds because the filter is installed on nothing but the QWidget given
        // to the constructor.
        if (Event->type() == QEvent::Resize) FLayout(static_cast<QWidget*>(Watched)->width());
        // The event is only observed; returning true would keep the widget from handling its own
        // resize.
        return false;
    }

private:
    TLayout FLayout;
};

// An effect's name in as many lines as its list's width needs: the list's rows grow with it.
class TWrappedNames : public QStyledItemDelegate
{
public:
    explicit TWrappedNames(QListView* List) : QStyledItemDelegate(List), FList(List) {}
    // Lets the style work out the wrapped size instead of taking the one-line default.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem opt = Option;
        // Fills in the text, font and check box of the row, so that the room the check mark takes
        // is counted before the text is wrapped.
        initStyleOption(&opt, Index);
        opt.features |= QStyleOptionViewItem::WrapText;
        // As wide as the view shows its rows (measured again when that changes).
        opt.rect = QRect(0, 0, FList->viewport()->width(), 1 << 16);
        return FList->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), FList);
    }

private:
    QListView* FList;
};

// The object name is set as well as the tip because the button shows only an icon. The parent
// supplies the icon's style and owns the button.
QToolButton* GlyphButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Glyph,
                         const QString& Tip, QRect Geometry)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setIcon(Parent->style()->standardIcon(Glyph));
    b->setToolTip(Tip);
    b->setGeometry(Geometry);
    return b;
}

} // namespace

TfrEffect::TfrEffect(QWidget* Parent) : TfrEffectBase(Parent)
{
    setObjectName(QStringLiteral("frEffect"));
    // The lists sit in a box of 224 pixels at the top, the inlay fills the rest; a short
    // frame gives the inlay what the lists can spare (FitListsBox).
    ScrollBox()->setFixedHeight(kListsBox);
    ScrollBox()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Relies on the base frame having installed a QVBoxLayout; a different layout there would make
    // this cast invalid.
    auto* frameLayout = static_cast<QVBoxLayout*>(layout());
    // Stretch 0 here against 1 for pnlEffect sends all spare height to the settings frame.
    frameLayout->setStretchFactor(ScrollBox(), 0);
    pnlEffect = new QWidget(this);
    pnlEffect->setObjectName(QStringLiteral("pnlEffect"));
    auto* inlayLayout = new QVBoxLayout(pnlEffect);
    inlayLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(pnlEffect, 1);

    QWidget* box = Content();
    auto* label1 = new QLabel(QStringLiteral("Installed Effects:"), box);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->move(10, 6);
    auto* label2 = new QLabel(QStringLiteral("Available Effects:"), box);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->move(155, 6);
    clbInstalled = new QListWidget(box);
    clbInstalled->setObjectName(QStringLiteral("clbInstalled"));
    // This and the other positions given here are only starting values; the layout function
    // installed further down replaces them at the box's first resize.
    clbInstalled->setGeometry(10, 24, 100, 162);
    lbAvailable = new QListWidget(box);
    lbAvailable->setObjectName(QStringLiteral("lbAvailable"));
    lbAvailable->setGeometry(155, 23, 100, 163);
    // Names are shown whole: one wider than its list breaks into lines (the tips show them
    // too).
    for (QListWidget* list : {clbInstalled, lbAvailable}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideNone);
        list->setWordWrap(true);
        list->setResizeMode(QListView::Adjust);
        list->setItemDelegate(new TWrappedNames(list));
        // The rows are measured again at once for the width the names now have.
        new TEffectListsLayout(list->viewport(), [list](int) { list->doItemsLayout(); });
    }
    btnAddEffect = GlyphButton(box, "btnAddEffect", QStyle::SP_ArrowLeft,
                               QStringLiteral("Add the effect"), {116, 23, 32, 51});
    btnRemoveEffect = GlyphButton(box, "btnRemoveEffect", QStyle::SP_DialogDiscardButton,
                                  QStringLiteral("Remove the effect"), {116, 80, 32, 51});
    btnEffectUp = GlyphButton(box, "btnEffectUp", QStyle::SP_ArrowUp,
                              QStringLiteral("Move the effect up"), {116, 134, 32, 25});
    btnEffectDn = GlyphButton(box, "btnEffectDn", QStyle::SP_ArrowDown,
                              QStringLiteral("Move the effect down"), {116, 161, 32, 25});
    sButton1 = GlyphButton(box, "sButton1", QStyle::SP_DialogOpenButton,
                           QStringLiteral("Load styles"), {160, 188, 41, 30});
    styles = GlyphButton(box, "styles", QStyle::SP_DialogSaveButton, QStringLiteral("Save"),
                         {208, 188, 41, 30});
    // Text FX files are written but not offered: nothing reads them.
    savetext1 = new QToolButton(box);
    savetext1->setObjectName(QStringLiteral("savetext1"));
    savetext1->setText(QStringLiteral("Save Text FX"));
    savetext1->setGeometry(160, 188, 89, 30);
    savetext1->setEnabled(false);
    savetext1->hide();
    sButton1->setEnabled(false);
    styles->setEnabled(false);
    // The lists share the box's width (at least the 100 pixels each they were drawn with) and
    // take its height but for the rows of the check boxes and the style buttons under them.
    new TEffectListsLayout(box, [=, this](int Width) {
        constexpr int Left = 8, Gap = 4, Buttons = 28, Right = 4;
        // What remains after margins, gaps and the button column is halved. A width of 260 leaves
        // 212, so each list gets 106, the buttons start at 118 and the second list at 150, ending
        // at 256 with the margin of 4 behind it. Under 248 the lists stay at 100 and reach past
        // the edge.
        const int list = std::max(100, (Width - Left - Gap - Buttons - Gap - Right) / 2);
        const int buttons = Left + list + Gap;
        const int available = buttons + Buttons + Gap;
        const int height = box->height() - kListsTop - kUnderLists;
        clbInstalled->setGeometry(Left, kListsTop, list, height);
        lbAvailable->setGeometry(available, kListsTop - 1, list, height + 1);
        label1->move(Left, 6);
        label2->move(available, 6);
        // Add and remove are the big buttons while there is room, the arrows under them.
        int big = (height - 60) / 2, small = 25;
        // A height of 162 gives two buttons of 51 and two of 25. Below 110 the big ones would
        // become smaller than the arrows, so all four share the height equally: at 90 each gets
        // (91 - 9) / 4 = 20.
        if (big < small) big = small = (height + 1 - 9) / 4;
        // QRect::bottom() is the last row inside the rectangle, so the offsets 7, 4 and 3 used for
        // the next buttons leave gaps of 6, 3 and 2 pixels.
        btnAddEffect->setGeometry(buttons, kListsTop - 1, Buttons, big);
        btnRemoveEffect->setGeometry(buttons, btnAddEffect->geometry().bottom() + 7, Buttons, big);
        btnEffectUp->setGeometry(buttons, btnRemoveEffect->geometry().bottom() + 4, Buttons, small);
        btnEffectDn->setGeometry(buttons, btnEffectUp->geometry().bottom() + 3, Buttons, small);
        const int under = kListsTop + height;
        chbMirrored->move(14, under);
        chbFlipped->move(14, under + 18);
        sButton1->move(available + 5, under + 2);
        styles->move(available + 53, under + 2);
        savetext1->move(available + 5, under + 2);
    });
    // The kinds' captions (translated with the frame) and their effect names, out of sight.
    sListBox1 = new QListWidget(box);
    sListBox1->setObjectName(QStringLiteral("sListBox1"));
    sListBox1->setProperty("lngItems", true);
    sListBox1->setGeometry(306, -12, 100, 30);
    sListBox1->hide();
    // The texts here are lookup keys compared with effect names, so they must not be translated.
    sListBox2 = new QListWidget(box);
    sListBox2->setObjectName(QStringLiteral("sListBox2"));
    sListBox2->setProperty("lngSkip", true);
    sListBox2->setGeometry(306, 23, 100, 30);
    sListBox2->hide();
    for (const TEffectKindRow& r : EffectKindRows) {
        sListBox1->addItem(QString::fromLatin1(r.Caption));
        sListBox2->addItem(QString::fromLatin1(r.EffectName));
    }
    // Runs before the dataChanged connection is made, so building the lists does not set off
    // RefreshCaptions.
    FillAvailableList();
    connect(sListBox1->model(), &QAbstractItemModel::dataChanged, this,
            [this] { RefreshCaptions(); });

    connect(btnAddEffect, &QToolButton::clicked, this, [this] { btnAddEffectsClick(); });
    connect(btnRemoveEffect, &QToolButton::clicked, this, [this] { btnRemovesEffectClick(); });
    connect(btnEffectUp, &QToolButton::clicked, this, [this] { btnEffectUp2Click(); });
    connect(btnEffectDn, &QToolButton::clicked, this, [this] { btnEffectDn2Click(); });
    // Fires for the keyboard as well as the mouse. FillInstalledList blocks it while it sets the
    // current row itself.
    connect(clbInstalled, &QListWidget::currentRowChanged, this, [this] { clbInstalledClick(); });
    // itemChanged reports any change of a row, its text included, which is why FillInstalledList
    // blocks signals and the handler compares states before it sets them.
    connect(clbInstalled, &QListWidget::itemChanged, this, [this] { clbInstalledClickCheck(); });
    connect(lbAvailable, &QListWidget::itemDoubleClicked, this, [this] { btnAddEffectsClick(); });
    connect(sButton1, &QToolButton::clicked, this, [this] { sButton1Click(); });
    connect(styles, &QToolButton::clicked, this, [this] { stylesClick(); });
    connect(savetext1, &QToolButton::clicked, this, [this] { savetext1Click(); });
    // No row is current yet, so this creates the plain frame.
    ShowInlay();
}

TfrEffect::~TfrEffect() = default;

// The box gets what the settings leave over, within its two limits. With 500 pixels under the
// title and settings that need 300, it gets 200, unless that is less than the compact height.
void TfrEffect::FitListsBox()
{
    // The chosen effect's settings want their title and their controls; the lists' box gives
    // up what it can (down to six rows of names) where the frame is too short for both.
    int settings = 0;
    // There is no settings frame yet when a resize comes before the constructor's ShowInlay; the
    // box then counts the settings as 0.
    if (FInlayFrame) {
        // A content widget without a layout has an invalid size hint of -1, so its minimum height
        // is considered too.
        const QWidget* content = FInlayFrame->Content();
        settings = FInlayFrame->pnlEffectName->height() +
                   std::max(content->sizeHint().height(), content->minimumHeight());
    }
    const int room = height() - TitlePanel()->height();
    const int box = std::clamp(room - settings, kCompactListsBox, kListsBox);
    // setFixedHeight sets the maximum as well, so the maximum tells the height set last. Leaving
    // early avoids a needless new layout on every resize.
    if (ScrollBox()->maximumHeight() == box) return;
    ScrollBox()->setFixedHeight(box);
    // The base frame gave the content a minimum of 224. Without lowering it along with the box,
    // the content would stay taller than the box and its lower rows would be cut off.
    Content()->setMinimumHeight(box);
}

void TfrEffect::resizeEvent(QResizeEvent* e)
{
    TfrEffectBase::resizeEvent(e);
    FitListsBox();
}

// The editor shares ownership of the host, while the settings frame gets only a raw pointer. That
// pointer has to be renewed here whenever the host changes; frames made later receive it in
// ShowInlay.
void TfrEffect::SetEffectHost(std::shared_ptr<TfrEffectHost> Host)
{
    FHost = std::move(Host);
    if (FInlayFrame) FInlayFrame->SetHost(FHost.get());
}

int32_t TfrEffect::EffectCount() const
{
    return FShape ? FShape->EffectCount() : 0;
}

// Index is the effect's place in the shape, hidden kinds included, not a list row.
TdtpEffect* TfrEffect::GetEffect(int32_t Index) const
{
    return FShape ? FShape->Effects(Index) : nullptr;
}

// Returns null when no row is current, when there is no shape, or when the row lies outside
// FVisible. ShowInlay passes that null on and so ends up with the plain frame.
TdtpEffect* TfrEffect::GetSelectedEffect() const
{
    const int32_t row = clbInstalled->currentRow();
    if (!FShape || row < 0 || row >= int32_t(FVisible.size())) return nullptr;
    return FShape->Effects(FVisible[size_t(row)]);
}

// A name without a row, such as the two kinds removed by FillAvailableList, gets a numbered
// caption instead: row 3 reads "effect 3".
QString TfrEffect::CaptionOf(const QString& EffectName, int32_t Row) const
{
    for (int i = 0; i < sListBox2->count() && i < sListBox1->count(); ++i)
        if (sListBox2->item(i)->text() == EffectName) return sListBox1->item(i)->text();
    return QStringLiteral("effect %1").arg(Row);
}

// Runs when a text in sListBox1 changes. The available rows are rewritten in place, so their
// selection and their match with FAvailable stay; the installed list looks its captions up again
// by itself.
void TfrEffect::RefreshCaptions()
{
    for (size_t k = 0; k < FAvailableNames.size() && int(k) < lbAvailable->count(); ++k) {
        const QString caption = CaptionOf(FAvailableNames[k], int32_t(k));
        lbAvailable->item(int(k))->setText(caption);
        lbAvailable->item(int(k))->setToolTip(caption);
    }
    FillInstalledList();
}

void TfrEffect::FillAvailableList()
{
    // The form's sixteen rows lose AlphaToColor (7) and Mask (0), in both lists alike.
    if (sListBox2->count() == 16) {
        // Row 7 goes first: removing row 0 before it would move AlphaToColor to row 6. takeItem
        // hands the item over to the caller, hence the delete. Afterwards fourteen rows are left,
        // so the check for sixteen keeps a second call from removing more.
        for (int row : {7, 0}) {
            delete sListBox2->takeItem(row);
            delete sListBox1->takeItem(row);
        }
    }
    std::vector<TEffectListItem> list;
    GetEffectClassList(&list);
    lbAvailable->clear();
    FAvailable.clear();
    FAvailableNames.clear();
    // lbAvailable, FAvailable and FAvailableNames are filled in step; btnAddEffectsClick uses the
    // list's row directly as an index into FAvailable.
    for (size_t k = 0; k < list.size(); ++k) {
        const QString caption = CaptionOf(list[k].Name, int32_t(k));
        lbAvailable->addItem(caption);
        lbAvailable->item(int(k))->setToolTip(caption);
        FAvailable.push_back(list[k].Class);
        FAvailableNames.push_back(list[k].Name);
    }
}

// Brings rows, captions and check marks in line with the shape and selects the row of
// FEffectIndex. FShape must be set beforehand, and without a shape the list becomes empty.
void TfrEffect::FillInstalledList()
{
    FVisible = VisibleEffectIndices(FShape);
    // Without this, setting texts, checks or the current row would call clbInstalledClick and
    // clbInstalledClickCheck in the middle of the update. Only the list's own signals are held
    // back; its model still tells the view to repaint.
    const QSignalBlocker block(clbInstalled);
    // The rows are updated in place while their number stays, so that a check mark toggled
    // by the user keeps its item while the refresh it causes runs.
    if (clbInstalled->count() != int32_t(FVisible.size())) {
        clbInstalled->clear();
        for (size_t r = 0; r < FVisible.size(); ++r) {
            auto* item = new QListWidgetItem(clbInstalled);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
    }
    // Stays -1 when FEffectIndex belongs to a hidden effect or to none, and setting row -1 clears
    // the selection.
    int32_t selected = -1;
    for (size_t r = 0; r < FVisible.size(); ++r) {
        const TdtpEffect* e = FShape->Effects(FVisible[r]);
        QListWidgetItem* item = clbInstalled->item(int(r));
        const QString caption = CaptionOf(e->EffectName(), int32_t(r));
        if (item->text() != caption) {
            item->setText(caption);
            item->setToolTip(caption);
        }
        const Qt::CheckState check = e->Enabled() ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != check) item->setCheckState(check);
        if (FVisible[r] == FEffectIndex) selected = int32_t(r);
    }
    if (clbInstalled->currentRow() != selected) clbInstalled->setCurrentRow(selected);
}

// Keeps the current frame if the newly chosen effect uses the same inlay class and only hands it
// the effect; otherwise it builds another. It reads the list's current row, so FillInstalledList
// has to come first.
void TfrEffect::ShowInlay()
{
    TdtpEffect* effect = GetSelectedEffect();
    TInlayClass cls = InlayClassFor(effect);
    if (!FInlayFrame || cls.Name != FInlayClass) {
        if (FInlayFrame) {
            // Its own handler may be running: it goes when control returns to the loop.
            FInlayFrame->hide();
            // The old frame lives on until the event loop deletes it, so it is detached from its
            // effect now.
            FInlayFrame->SetEffect(nullptr);
            FInlayFrame->deleteLater();
        }
        FInlayFrame = cls.Create(pnlEffect);
        FInlayClass = cls.Name;
        FInlayFrame->SetHost(FHost.get());
        pnlEffect->layout()->addWidget(FInlayFrame);
        FInlayFrame->show();
        // Another class can need another height, so the lists' box is measured again whenever the
        // frame is exchanged.
        FitListsBox();
    }
    FInlayFrame->SetEffect(effect);
    if (FHost) {
        const QColor back = FHost->EffectSkinBackColor();
        if (back.isValid()) {
            QPalette p = FInlayFrame->palette();
            p.setColor(QPalette::Window, back);
            FInlayFrame->setPalette(p);
            FInlayFrame->setAutoFillBackground(true);
        }
    }
}

// The order is fixed: the shape first, then the rows built from it, then the buttons that depend
// on their number, and last the settings frame for the selected row. FillInstalledList blocks the
// list's signals, so ShowInlay has to be called here explicitly.
void TfrEffect::UpdateControls()
{
    TfrEffectBase::UpdateControls();
    FShape = dynamic_cast<TdtpEffectShape*>(GetShape(0));
    // Without an effect shape the lists are emptied, so that no row names an effect that
    // may be gone.
    FillInstalledList();
    const int32_t rows = int32_t(FVisible.size());
    btnRemoveEffect->setEnabled(rows >= 1);
    // The arrows depend only on the number of rows, not on the selected one; the handlers turn
    // down a move past either end.
    btnEffectUp->setEnabled(rows >= 2);
    btnEffectDn->setEnabled(rows >= 2);
    sButton1->setEnabled(FShape != nullptr);
    styles->setEnabled(rows >= 1);
    savetext1->setEnabled(rows >= 1 && dynamic_cast<const TdtpTextBaseShape*>(GetShape(0)));
    // Replaces the title the base class has just set.
    if (ShapeCount() > 0) TitleLabel()->setText(QStringLiteral(" "));
    ShowInlay();
}

// Gives the frame its own document again. The handlers call it last, when the shape's effects and
// FEffectIndex are settled.
void TfrEffect::Reload()
{
    SetDocument(Document());
}

void TfrEffect::btnAddEffectsClick()
{
    // With no kind chosen, the host shows a hint instead of the click passing without an answer.
    const int32_t row = lbAvailable->currentRow();
    if (row < 0 || row >= int32_t(FAvailable.size())) {
        if (FHost) FHost->EffectInformation(EffectText(FHost.get(), QStringLiteral("efects")));
        return;
    }
    TdtpEffectClass cls = FAvailable[size_t(row)];
    if (!cls || !FShape) return;
    // Taken before the insertion. With three effects ending in CMYK, the new one goes in at 2,
    // which is also FEffectIndex, and CMYK moves to 3; without CMYK it is appended at 3. The index
    // is set first because adding can already refresh the list.
    const int32_t count = FShape->EffectCount();
    const bool cmykLast = dynamic_cast<const TdtpCMYKEffect*>(FShape->Effects(count - 1));
    // The new effect goes before a trailing CMYK proof; it is the one shown from now on.
    FEffectIndex = cmykLast ? count - 1 : count;
    if (cmykLast)
        FShape->EffectInsertClass(count - 1, cls, true);
    else
        FShape->EffectAddClass(cls, true);
    Reload();
}

void TfrEffect::sButton1Click()
{
    if (FIsUpdating || !FShape || !FHost) return;
    const QString file = FHost->EffectGallery(QStringLiteral("style"));
    // An empty name means nothing was chosen. The file is checked before the undo step is opened,
    // so a missing one leaves no step behind.
    if (file.isEmpty() || !QFileInfo(StyleFileOf(file)).isFile()) return;
    TdtpDocument* doc = FShape->Document();
    if (!doc) return;
    try {
        // The two groups close in reverse order, the update before the undo step. If loading
        // throws, both are closed before the catch block shows the error.
        const TdtpUndoGroup step(doc);
        const TdtpUpdateGroup update(*doc);
        LoadStyleFile(*FShape, file);
    } catch (const std::exception& e) {
        FHost->EffectError(QString::fromUtf8(e.what()));
    }
    // Runs after a failed load as well, so the display matches whatever state the shape was left
    // in.
    FShape->InvalidateSimple();
    Reload();
}

void TfrEffect::stylesClick()
{
    SaveStyle(sfStyle);
}

void TfrEffect::savetext1Click()
{
    SaveStyle(sfTextFx);
}

// Serves both kinds of file; Kind is a TStyleFileKind passed as int. It saves the first shape of
// the frame, and an empty file name ends it without a message.
void TfrEffect::SaveStyle(int Kind)
{
    TdtpShape* shape = GetShape(0);
    if (!shape || !FHost) return;
    const auto kind = TStyleFileKind(Kind);
    const QString file =
        FHost->EffectSaveStyleFile(kind == sfStyle ? QStringLiteral("pks") : QStringLiteral("tfx"));
    if (file.isEmpty()) return;
    TStyleSaveOptions options;
    options.FacePicture = FHost->EffectFacePicture();
    FHost->EffectBusy(true);
    try {
        const TStyleSaveResult saved = SaveStyleFile(*shape, file, kind, options);
        // The busy state ends before any message is shown, here and in the catch block, so each
        // EffectBusy(true) is matched on both ways out.
        FHost->EffectBusy(false);
        if (!saved.PreviewWritten)
            FHost->EffectInformation(NamedText(
                QStringLiteral("strStyleNoPreview"),
                QStringLiteral("The style was saved without its preview: \"%s\" is another "
                               "picture and was kept."),
                {QFileInfo(saved.PreviewFile).fileName()}));
    } catch (const std::exception& e) {
        FHost->EffectBusy(false);
        FHost->EffectError(QString::fromUtf8(e.what()));
    }
}

void TfrEffect::btnRemovesEffectClick()
{
    const int32_t row = clbInstalled->currentRow();
    if (!FShape || row < 0 || row >= int32_t(FVisible.size())) return;
    // FEffectIndex is left alone, so the effect that moves up into the gap becomes the selected
    // one. After removing the last effect no row matches and the selection is empty.
    FShape->EffectDelete(FVisible[size_t(row)]);
    Reload();
}

void TfrEffect::btnEffectUp2Click()
{
    const int32_t row = clbInstalled->currentRow();
    if (!FShape || row < 1 || row >= int32_t(FVisible.size())) return;
    // Swaps with the visible neighbour, which need not be the next index. With FVisible {0, 2, 3}
    // and row 1 the effects 2 and 0 change places, and the hidden one at 1 stays where it is.
    const int32_t from = FVisible[size_t(row)], to = FVisible[size_t(row - 1)];
    // The moved effect stays the shown one.
    FEffectIndex = to;
    FShape->EffectExchange(from, to);
    Reload();
}

void TfrEffect::btnEffectDn2Click()
{
    const int32_t row = clbInstalled->currentRow();
    if (!FShape || row < 0 || row + 1 >= int32_t(FVisible.size())) return;
    const int32_t from = FVisible[size_t(row)], to = FVisible[size_t(row + 1)];
    // Set before the exchange, as in btnEffectUp2Click, so that a refresh during the exchange
    // already selects the moved effect.
    FEffectIndex = to;
    FShape->EffectExchange(from, to);
    Reload();
}

void TfrEffect::clbInstalledClick()
{
    if (FIsUpdating) return;
    const int32_t row = clbInstalled->currentRow();
    // When no row is current, FEffectIndex keeps its value, but ShowInlay finds no effect and
    // shows the plain frame.
    if (row >= 0 && row < int32_t(FVisible.size())) FEffectIndex = FVisible[size_t(row)];
    ShowInlay();
}

void TfrEffect::clbInstalledClickCheck()
{
    if (!FShape) return;
    // The states first: every change refreshes the list.
    std::vector<std::pair<TdtpEffect*, bool>> states;
    // Effects are noted by pointer with the wanted state. The refresh after a SetEnabled rebuilds
    // FVisible and resets the check marks from the effects, so reading the rows during the changes
    // could lose a mark not yet applied.
    for (size_t r = 0; r < FVisible.size() && int(r) < clbInstalled->count(); ++r)
        if (TdtpEffect* e = FShape->Effects(FVisible[r]))
            states.emplace_back(e, clbInstalled->item(int(r))->checkState() == Qt::Checked);
    for (auto [e, on] : states)
        if (e->Enabled() != on) e->SetEnabled(on);
    Reload();
}

} // namespace plakora
