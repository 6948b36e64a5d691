/*
 * A dialog that edits one picture in place with brush strokes, selections and colour adjustments.
 * The main tool buttons set the tool, the paint mode and the mouse kind; the work view then
 * reports presses, moves and finished selections, which become strokes or a mask. Each change
 * opens an undo point, tells the undo list which area it will touch, alters the picture and ends
 * in a common refresh. Adjustments differ: they show on a reduced preview and reach the full
 * picture later, so code that reads or changes the picture commits them first. The undo list
 * shares one memory budget with the full-size copies the form holds.
 */
#include "RDworkshop1.h"

#include "RetouchView.h"

#include "engine/model/dtpShellServices.h"
#include "engine/storage/dtpRasterFormats.h"
#include "panels/effects/EffectServices.h"
#include "platform/core/NamedText.h"
#include "platform/imageops/ImageOps.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace plakora {

using namespace imageops;

namespace {

// The clone message: two translated constants joined by a line break.
QString CloneSourceMessage()
{
    return ShellLangConstant(QStringLiteral("DialogClone"),
                             QStringLiteral("Please set the clone source first:")) +
           QLatin1Char('\n') +
           ShellLangConstant(QStringLiteral("DialogClon2"),
                             QStringLiteral("hold Alt (or Ctrl) and click on the place to copy "
                                            "from."));
}

// A track bar and a spin edit that follow each other both ways, under a caption.
void AddBar(QVBoxLayout* Layout, const QString& Caption, const QString& Name, int32_t Min,
            int32_t Max, int32_t Value, QSlider*& Bar, QSpinBox*& Spin, QWidget** Row = nullptr)
{
    auto* row = new QWidget;
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    // The label is named after its bar ("RadiusBarLabel"), as the language files know it.
    auto* label = new QLabel(Caption);
    label->setObjectName(Name + QStringLiteral("Label"));
    v->addWidget(label);
    auto* h = new QHBoxLayout;
    // The range has to come before the value, because Qt clamps a value to the range in force. A
    // new slider ends at 99, so an opacity of 100 set first would stay at 99.
    Bar = new QSlider(Qt::Horizontal);
    Bar->setObjectName(Name);
    Bar->setRange(Min, Max);
    Bar->setValue(Value);
    Spin = new QSpinBox;
    Spin->setObjectName(Name + QStringLiteral("Spin"));
    Spin->setRange(Min, Max);
    Spin->setValue(Value);
    Spin->setFixedWidth(56);
    h->addWidget(Bar, 1);
    h->addWidget(Spin);
    v->addLayout(h);
    // Bar and Spin are references to the caller's pointers. The handlers outlive this call, so
    // they capture plain copies of the pointers instead.
    QSlider* bar = Bar;
    QSpinBox* spin = Spin;
    // Each side sets the other only when the values differ, which ends the exchange after one
    // round. The partner is the context object, so the connection goes when that widget is
    // deleted.
    QObject::connect(bar, &QSlider::valueChanged, spin, [spin](int v) {
        if (spin->value() != v) spin->setValue(v);
    });
    QObject::connect(spin, &QSpinBox::valueChanged, bar, [bar](int v) {
        if (bar->value() != v) bar->setValue(v);
    });
    Layout->addWidget(row);
    // Gives the caller the widget around label, bar and spin edit, so that the three can be shown
    // or hidden together.
    if (Row) *Row = row;
}

// A bar without a spin edit (the adjustment bars), with the value shown beside it.
QSlider* AddPlainBar(QVBoxLayout* Layout, const QString& Caption, const QString& Name, int32_t Min,
                     int32_t Max)
{
    auto* h = new QHBoxLayout;
    auto* label = new QLabel(Caption);
    label->setObjectName(Name + QStringLiteral("Label"));
    label->setMinimumWidth(70);
    auto* bar = new QSlider(Qt::Horizontal);
    bar->setObjectName(Name);
    bar->setRange(Min, Max);
    bar->setValue(0);
    // The first text is written by hand: the bar is set to 0 before the connection below exists,
    // so no signal would fill it in.
    auto* value = new QLabel(QStringLiteral("0"));
    // A fixed width keeps the bar from changing its length as the number gains digits or a minus
    // sign.
    value->setFixedWidth(30);
    QObject::connect(bar, &QSlider::valueChanged, value,
                     [value](int v) { value->setText(QString::number(v)); });
    h->addWidget(label);
    h->addWidget(bar, 1);
    h->addWidget(value);
    Layout->addLayout(h);
    return bar;
}

// A push button as wide as its caption in the language in use (the style's minimum button
// width would make "+" as wide as "Cancel").
class TCaptionWideButton : public QPushButton
{
public:
    explicit TCaptionWideButton(const QString& Text) : QPushButton(Text)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured anew at each call, so a caption that is translated later gets its own width. A
        // caption of 30 pixels makes a button of 50; the height stays the style's.
        return {fontMetrics().horizontalAdvance(text()) + 20, QPushButton::sizeHint().height()};
    }
    // Equal to the size hint, so a tight layout cannot squeeze the caption.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// Makes a checkable button that is not exclusive by itself. A click on a pressed button would
// therefore release it; the Down handlers set the checked state of their whole row after each
// click, which keeps the chosen one pressed.
QToolButton* MakeToolButton(const QString& Name, const QString& Caption, const QString& Hint)
{
    auto* b = new QToolButton;
    b->setObjectName(Name);
    b->setText(Caption);
    b->setToolTip(Hint);
    b->setCheckable(true);
    b->setAutoExclusive(false);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(26);
    return b;
}

QGroupBox* MakeBox(const QString& Name, const QString& Title)
{
    auto* g = new QGroupBox(Title);
    g->setObjectName(Name);
    return g;
}

TBitmap32 FromImage(const QImage& Image)
{
    TBitmap32 b;
    b.AssignFromImage(Image);
    return b;
}

} // namespace

TRDworkshop1::TRDworkshop1(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("RDworkshop1"));
    setWindowTitle(QStringLiteral("Red Eye Repair"));
    // Has to exist before BuildControls, which ends by asking the undo list for its counts to
    // enable the buttons.
    FUndo = std::make_unique<TRetouchUndo>(FImage, RetouchMemoryBudget);
    BuildControls();
    resize(1100, 700);
    // The form fades in: it starts fully transparent.
    setWindowOpacity(0.0);
    fadeTimer = new QTimer(this);
    fadeTimer->setObjectName(QStringLiteral("fadeTimer"));
    fadeTimer->setInterval(1);
    connect(fadeTimer, &QTimer::timeout, this, [this] {
        // The timer is started by showEvent and runs until the alpha reaches 255, then stops
        // itself and fits the picture once more. An alpha of 51 gives an opacity of 0.2.
        FFadeAlpha = NextFadeAlpha(FFadeAlpha);
        setWindowOpacity(FFadeAlpha / 255.0);
        if (FFadeAlpha >= 255) {
            fadeTimer->stop();
            FView->Fit();
        }
    });
    // AdjustmentChanged restarts this timer, so while a bar is being dragged the full picture is
    // left alone. It is computed once, 300 ms after the last movement.
    FCommitTimer = new QTimer(this);
    FCommitTimer->setSingleShot(true);
    FCommitTimer->setInterval(300);
    connect(FCommitTimer, &QTimer::timeout, this, [this] { CommitAdjustment(); });
    // Reads the form's height and the tool panel, so it comes after both resize and BuildControls.
    ApplyPanelLayout();
}

TRDworkshop1::~TRDworkshop1() = default;

// Creates the widgets, connects them and hides the tool groups; no main tool is down until
// DownButton runs. The widgets get their parents through the layouts they are put in, so Qt
// deletes them and the member pointers own nothing. Tool groups and boxes appear in the panel in
// the order they are added here.
void TRDworkshop1::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    // The work view with the zoom row under it.
    auto* left = new QVBoxLayout;
    FView = new TRetouchView;
    FView->setObjectName(QStringLiteral("ImageEnView2"));
    left->addWidget(FView, 1);
    auto* zoomRow = new QHBoxLayout;
    auto* zoomCaption = new QLabel(QStringLiteral("Zoom"));
    zoomCaption->setObjectName(QStringLiteral("lbZoom"));
    zoomRow->addWidget(zoomCaption);
    ZoomBar = new QSlider(Qt::Horizontal);
    ZoomBar->setObjectName(QStringLiteral("ZoomBar"));
    ZoomBar->setRange(25, 1000);
    ZoomBar->setValue(100);
    zoomRow->addWidget(ZoomBar, 1);
    auto* zoomLabel = new QLabel(QStringLiteral("100%"));
    zoomLabel->setFixedWidth(48);
    zoomRow->addWidget(zoomLabel);
    auto addZoomButton = [&](const QString& name, const QString& text, const QString& hint,
                             auto f) {
        auto* b = new TCaptionWideButton(text);
        b->setObjectName(name);
        b->setToolTip(hint);
        connect(b, &QPushButton::clicked, this, f);
        zoomRow->addWidget(b);
    };
    addZoomButton(QStringLiteral("ZoomOne"), QStringLiteral("1:1"),
                  QStringLiteral("Actual size (1:1)"), [this] { ZoomBar->setValue(100); });
    // The slider clamps the sum to its range of 25 to 1000: from 980 one click goes to 1000, and
    // zooming out from 50 stops at 25.
    addZoomButton(QStringLiteral("ZoomIn"), QStringLiteral("+"), QStringLiteral("Zoom in"),
                  [this] { ZoomBar->setValue(ZoomBar->value() + 50); });
    addZoomButton(QStringLiteral("ZoomOut"), QStringLiteral("-"), QStringLiteral("Zoom out"),
                  [this] { ZoomBar->setValue(ZoomBar->value() - 50); });
    addZoomButton(QStringLiteral("ZoomPage"), QStringLiteral("Fit"), QString(),
                  [this] { FView->Fit(); });
    left->addLayout(zoomRow);
    root->addLayout(left, 1);
    // Compares with the rounded zoom, so a bar value that merely stands for a fractional zoom does
    // not replace it.
    connect(ZoomBar, &QSlider::valueChanged, this, [this, zoomLabel](int v) {
        zoomLabel->setText(QString::number(v) + QLatin1Char('%'));
        if (std::lround(FView->Zoom()) != v) FView->SetZoom(v);
    });
    FView->OnZoomChanged = [this, zoomLabel](double z) {
        // The view has already zoomed, so the bar follows silently. As its signal is blocked, the
        // label is written here too. A fit to 66.6 sets the bar to 67 and the label to "67%",
        // while the view keeps 66.6.
        const QSignalBlocker block(ZoomBar);
        ZoomBar->setValue(int(std::lround(z)));
        zoomLabel->setText(QString::number(ZoomBar->value()) + QLatin1Char('%'));
    };

    // The tool panel.
    Panel1 = new QScrollArea;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Panel1->setWidgetResizable(true);
    Panel1->setFrameShape(QFrame::NoFrame);
    auto* panel = new QWidget;
    auto* pv = new QVBoxLayout(panel);
    pv->setContentsMargins(4, 4, 4, 4);
    pv->setSpacing(4);
    Panel1->setWidget(panel);
    root->addWidget(Panel1);

    FNavigator = new TRetouchNavigator;
    FNavigator->setObjectName(QStringLiteral("ImageEnView1"));
    FNavigator->SetView(FView);
    pv->addWidget(FNavigator);
    // The navigator is repainted when the view scrolls or zooms without the picture changing; a
    // changed picture goes through Refresh instead.
    FView->OnViewMoved = [this] { FNavigator->update(); };

    // The eight main tools.
    auto* tools = new QGridLayout;
    tools->setSpacing(2);
    const struct
    {
        const char* Caption;
        const char* Hint;
    } mains[] = {{"Red Eye", "Red Eye"},
                 {"Clone", "Clone Tool"},
                 {"Erase", "Erase Tools"},
                 {"Retouch", "Retouch Tools"},
                 {"Restore", "Restore Tools"},
                 {"HSL", "HSL"},
                 {"Bright/Contr.", "Brightness / Contrast"},
                 {"Paint", "Paint"}};
    // The position in this table is the tool's number less one: DownButton and ToolButton convert
    // by it, so the rows must keep the order of TRetouchTool. Two buttons share a row: the sixth,
    // with i = 5, lands in row 2, column 1, both counted from 0.
    for (int32_t i = 0; i < 8; ++i) {
        auto* b = MakeToolButton(QStringLiteral("tbtn_%1").arg(i + 1),
                                 QString::fromLatin1(mains[i].Caption),
                                 QString::fromLatin1(mains[i].Hint));
        connect(b, &QToolButton::clicked, this, [this, b] { DownButton(b); });
        FMainButtons.push_back(b);
        tools->addWidget(b, i / 2, i % 2);
    }
    pv->addLayout(tools);

    auto* undoRow = new QHBoxLayout;
    btnUndo = new QToolButton;
    btnUndo->setObjectName(QStringLiteral("undo"));
    btnUndo->setText(QStringLiteral("Undo"));
    btnRedo = new QToolButton;
    btnRedo->setObjectName(QStringLiteral("redo"));
    btnRedo->setText(QStringLiteral("Redo"));
    connect(btnUndo, &QToolButton::clicked, this, [this] { UndoStep(); });
    connect(btnRedo, &QToolButton::clicked, this, [this] { RedoStep(); });
    undoRow->addWidget(btnUndo);
    undoRow->addWidget(btnRedo);
    undoRow->addStretch();
    pv->addLayout(undoRow);

    // Tool groups: a caption and, for erase and retouch, the sub-tools.
    auto makeGroup = [&](QWidget*& group, const QString& name, const QString& caption) {
        // Stores the new group in the caller's member and returns its layout, so that tools with
        // controls of their own can add them under the caption. Clone and Restore ignore the
        // result and show the caption alone.
        group = new QWidget;
        group->setObjectName(name);
        auto* v = new QVBoxLayout(group);
        v->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLabel(caption);
        title->setObjectName(QStringLiteral("lb") + name);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        v->addWidget(title);
        pv->addWidget(group);
        return v;
    };
    QVBoxLayout* redEye =
        makeGroup(ToolRedEye, QStringLiteral("ToolRedEye"), QStringLiteral("RedEye"));
    BoxRedEye = MakeBox(QStringLiteral("BoxRedEye"), QString());
    auto* rv = new QVBoxLayout(BoxRedEye);
    auto* redEyeHint = new QLabel(QStringLiteral("Draw a circle around the eye."));
    redEyeHint->setObjectName(QStringLiteral("lbRedEyeHint"));
    redEyeHint->setWordWrap(true);
    rv->addWidget(redEyeHint);
    sApply1 = new QPushButton(QStringLiteral("Apply"));
    sApply1->setObjectName(QStringLiteral("sApply1"));
    connect(sApply1, &QPushButton::clicked, this, [this] { ApplyRedEye(); });
    rv->addWidget(sApply1);
    redEye->addWidget(BoxRedEye);
    makeGroup(ToolClone, QStringLiteral("ToolClone"), QStringLiteral("Clone"));
    QVBoxLayout* erase = makeGroup(ToolErase, QStringLiteral("ToolErase"), QStringLiteral("Erase"));
    auto* er = new QGridLayout;
    er->setSpacing(2);
    const char* eraseNames[] = {"Magic Wand", "Lasso", "Brush", "Rectangle", "Circle"};
    // The order has to match TEraseTool, whose value is the position plus one. Three buttons share
    // a row.
    for (int32_t i = 0; i < 5; ++i) {
        auto* b =
            MakeToolButton(QStringLiteral("tbtn_er%1").arg(i + 1),
                           QString::fromLatin1(eraseNames[i]), QString::fromLatin1(eraseNames[i]));
        connect(b, &QToolButton::clicked, this, [this, b] { DownTERButton(b); });
        FEraseButtons.push_back(b);
        er->addWidget(b, i / 3, i % 3);
    }
    erase->addLayout(er);
    QVBoxLayout* retouch =
        makeGroup(ToolRetouch, QStringLiteral("ToolRetouch"), QStringLiteral("Retouch"));
    auto* rt = new QGridLayout;
    rt->setSpacing(2);
    const char* retouchNames[] = {"Blur",    "Sharpen", "Dodge",    "Burn",
                                  "Lighten", "Darken",  "Saturate", "Desaturate"};
    // The order decides the paint mode: DownRTButton adds the position to 6.
    for (int32_t i = 0; i < 8; ++i) {
        auto* b = MakeToolButton(QStringLiteral("tbtn_rt%1").arg(i + 1),
                                 QString::fromLatin1(retouchNames[i]),
                                 QString::fromLatin1(retouchNames[i]));
        connect(b, &QToolButton::clicked, this, [this, b] { DownRTButton(b); });
        FRetouchButtons.push_back(b);
        rt->addWidget(b, i / 3, i % 3);
    }
    retouch->addLayout(rt);
    makeGroup(ToolRestore, QStringLiteral("ToolRestore"), QStringLiteral("Restore"));
    QVBoxLayout* paint = makeGroup(ToolPaint, QStringLiteral("ToolPaint"), QStringLiteral("Paint"));
    auto* colorRow = new QHBoxLayout;
    auto* paintColor = new QLabel(QStringLiteral("Color"));
    paintColor->setObjectName(QStringLiteral("lbPaintColor"));
    colorRow->addWidget(paintColor);
    ColorPaint = new TEffectColorButton;
    ColorPaint->setObjectName(QStringLiteral("ColorPaint"));
    ColorPaint->SetColor(clRed);
    colorRow->addWidget(ColorPaint);
    colorRow->addStretch();
    paint->addLayout(colorRow);

    // The brush box.
    BoxBrush = MakeBox(QStringLiteral("BoxBrush"), QStringLiteral("Brush"));
    auto* bv = new QVBoxLayout(BoxBrush);
    bv->setSpacing(2);
    AddBar(bv, QStringLiteral("Brush Radius"), QStringLiteral("RadiusBar"), 1, 150, 20, RadiusBar,
           SpinEdit_BrushRadius);
    // AddBar has already named the spin edit "RadiusBarSpin". This name replaces it, so a search
    // by object name has to use the new one; the other brush spin edits and the wand's are renamed
    // in the same way.
    SpinEdit_BrushRadius->setObjectName(QStringLiteral("SpinEdit_BrushRadius"));
    AddBar(bv, QStringLiteral("Brush Feather"), QStringLiteral("FeatherBar"), 0, 100, 80,
           FeatherBar, SpinEdit_BrushFeather);
    SpinEdit_BrushFeather->setObjectName(QStringLiteral("SpinEdit_BrushFeather"));
    // The row is kept because ShowToolGroups hides the opacity for tools that do not use it.
    AddBar(bv, QStringLiteral("Brush Opacity"), QStringLiteral("OpacityBar"), 0, 100, 100,
           OpacityBar, SpinEdit_BrushOpacity, &FOpacityRow);
    SpinEdit_BrushOpacity->setObjectName(QStringLiteral("SpinEdit_BrushOpacity"));
    connect(RadiusBar, &QSlider::valueChanged, this, [this](int v) { FView->SetBrushRadius(v); });
    auto* kind = new QHBoxLayout;
    auto* brushKind = new QLabel(QStringLiteral("Brush Kind"));
    brushKind->setObjectName(QStringLiteral("lbBrushKind"));
    kind->addWidget(brushKind);
    RadioBrushDefault = new QRadioButton(QStringLiteral("Default"));
    RadioBrushDefault->setObjectName(QStringLiteral("RadioBrush1Default"));
    RadioBrushFile = new QRadioButton(QStringLiteral("From File"));
    RadioBrushFile->setObjectName(QStringLiteral("RadioBrush1File"));
    RadioBrushDefault->setChecked(true);
    auto* kindGroup = new QButtonGroup(this);
    kindGroup->setObjectName(QStringLiteral("RadioBrush1"));
    kindGroup->addButton(RadioBrushDefault);
    kindGroup->addButton(RadioBrushFile);
    kind->addWidget(RadioBrushDefault);
    kind->addWidget(RadioBrushFile);
    bv->addLayout(kind);
    // Choosing "From File" before a picture was loaded opens the file choice at once. If no
    // picture comes of it, LoadFileClick switches back to "Default".
    connect(RadioBrushFile, &QRadioButton::toggled, this, [this](bool on) {
        if (on && FBrushPicture.Empty()) LoadFileClick();
    });
    auto* fileRow = new QHBoxLayout;
    LoadFile = new QPushButton(QStringLiteral("LoadFile"));
    LoadFile->setObjectName(QStringLiteral("LoadFile"));
    connect(LoadFile, &QPushButton::clicked, this, [this] { LoadFileClick(); });
    ImageEnView3 = new QLabel;
    ImageEnView3->setObjectName(QStringLiteral("ImageEnView3"));
    ImageEnView3->setFixedSize(40, 40);
    ImageEnView3->setFrameShape(QFrame::Box);
    fileRow->addWidget(LoadFile);
    fileRow->addWidget(ImageEnView3);
    fileRow->addStretch();
    bv->addLayout(fileRow);
    auto addCheck = [&](QCheckBox*& box, const QString& name, const QString& caption) {
        box = new QCheckBox(caption);
        box->setObjectName(name);
        bv->addWidget(box);
    };
    addCheck(CheckBox_PaintOnlyOnce, QStringLiteral("CheckBox_PaintOnlyOnce"),
             QStringLiteral("Paint  only Once"));
    addCheck(CheckBox_EnableAlpha, QStringLiteral("CheckBox_EnableAlpha"),
             QStringLiteral("Enable Alpha Channel Editing"));
    addCheck(CheckBox_LargeSteps, QStringLiteral("CheckBox_LargeSteps"),
             QStringLiteral("Large Steps"));
    addCheck(CheckBox_RotateBrush, QStringLiteral("CheckBox_RotateBrush"),
             QStringLiteral("Rotate Brush"));
    ComboBox_BlendMode2 = new QComboBox;
    ComboBox_BlendMode2->setObjectName(QStringLiteral("ComboBox_BlendMode2"));
    ComboBox_BlendMode2->setProperty("lngItems", true);
    // StartPainting casts the index of the chosen item to TPaintBlend, so the items must stay in
    // the order of that enumeration.
    ComboBox_BlendMode2->addItems({QStringLiteral("Normal"), QStringLiteral("Average"),
                                   QStringLiteral("Colorize"), QStringLiteral("Overlay"),
                                   QStringLiteral("Hardlight"), QStringLiteral("Multiply"),
                                   QStringLiteral("Screen"), QStringLiteral("Difference")});
    bv->addWidget(ComboBox_BlendMode2);
    pv->addWidget(BoxBrush);

    // The wand box: erase by selection.
    BoxWand = MakeBox(QStringLiteral("BoxWand"), QStringLiteral("Selection"));
    auto* wv = new QVBoxLayout(BoxWand);
    wv->setSpacing(2);
    AddBar(wv, QStringLiteral("Magic Wand Tolerance"), QStringLiteral("MagicTolBar"), 0, 100, 20,
           MagicTolBar, MagicWandTolerance1, &FWandToleranceRow);
    MagicWandTolerance1->setObjectName(QStringLiteral("MagicWandTolerance1"));
    auto* modeRow = new QHBoxLayout;
    auto* modeLabel = new QLabel(QStringLiteral("Mode :"));
    modeLabel->setObjectName(QStringLiteral("ModeLabel"));
    IEMagicWandMode1 = new QCheckBox(QStringLiteral("Contiguous"));
    IEMagicWandMode1->setObjectName(QStringLiteral("IEMagicWandMode1"));
    modeRow->addWidget(modeLabel);
    modeRow->addWidget(IEMagicWandMode1);
    modeRow->addStretch();
    auto* modeWidget = new QWidget;
    modeWidget->setLayout(modeRow);
    modeRow->setContentsMargins(0, 0, 0, 0);
    // The mode and the filter go into the tolerance row's own layout, so they vanish with it when
    // another selection tool than the wand is chosen.
    FWandToleranceRow->layout()->addWidget(modeWidget);
    MagicWandMaxFilter1 = new QCheckBox(QStringLiteral("MagicWand Max Filter"));
    MagicWandMaxFilter1->setObjectName(QStringLiteral("MagicWandMaxFilter1"));
    FWandToleranceRow->layout()->addWidget(MagicWandMaxFilter1);
    // Switching Contiguous off clears the filter; switching it on leaves the filter as it is.
    connect(IEMagicWandMode1, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) MagicWandMaxFilter1->setChecked(false);
    });
    AddBar(wv, QStringLiteral("Feather"), QStringLiteral("FeatherBar2"), 0, 20, 1, FeatherBar2,
           sEdit1);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    AutoApply = new QCheckBox(QStringLiteral("Auto Apply"));
    AutoApply->setObjectName(QStringLiteral("AutoApply"));
    wv->addWidget(AutoApply);
    auto* wandButtons = new QGridLayout;
    auto addButton = [&](QPushButton*& b, const QString& name, const QString& text, int r, int c,
                         auto f) {
        b = new QPushButton(text);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, f);
        wandButtons->addWidget(b, r, c);
    };
    // Works on the mask as it stands, so it comes on top of the feather that SelectionChanged may
    // have applied when the selection was drawn.
    addButton(Button4, QStringLiteral("Button4"), QStringLiteral("Feather"), 0, 0, [this] {
        if (MaskHasSelection(FMask)) {
            FeatherMask(FMask, sEdit1->value());
            FView->SetSelection(&FMask);
        }
    });
    addButton(sBitBtn1, QStringLiteral("sBitBtn1"), QStringLiteral("Invert"), 0, 1, [this] {
        // After Deselect the mask has no size and so nothing to invert. It first takes the size of
        // the picture.
        if (FMask.Empty()) FMask.SetSize(FImage.Width(), FImage.Height());
        InvertMask(FMask);
        FView->SetSelection(&FMask);
    });
    addButton(sBitBtn3, QStringLiteral("sBitBtn3"), QStringLiteral("Deselect"), 1, 0, [this] {
        // Both have to go: the mask, so that Apply finds nothing to erase, and the view's pointer
        // to it, so that no outline is drawn from an empty map.
        FMask = TByteMap();
        FView->SetSelection(nullptr);
    });
    addButton(sSpeedButton1, QStringLiteral("sSpeedButton1"), QStringLiteral("Apply"), 1, 1,
              [this] { ApplyErase(); });
    wv->addLayout(wandButtons);
    pv->addWidget(BoxWand);

    // Brightness and contrast.
    BoxContrast = MakeBox(QStringLiteral("BoxContrast"), QStringLiteral("Brightness / Contrast"));
    auto* cv = new QVBoxLayout(BoxContrast);
    BrightBar =
        AddPlainBar(cv, QStringLiteral("Brightness"), QStringLiteral("BrightBar"), -100, 100);
    ContrastBar =
        AddPlainBar(cv, QStringLiteral("Contrast"), QStringLiteral("ContrastBar"), -100, 100);
    auto* crow = new QHBoxLayout;
    btnAutoContrast = new QPushButton(QStringLiteral("Auto Contrast / Brightness"));
    btnAutoContrast->setObjectName(QStringLiteral("btnAutoContrast"));
    btnResetContrast = new QPushButton(QStringLiteral("Reset"));
    btnResetContrast->setObjectName(QStringLiteral("btnResetContrast"));
    cv->addWidget(btnAutoContrast);
    crow->addWidget(btnResetContrast);
    // The bars apply as they move; "Apply" only puts a previewed change on the full picture.
    auto* applyContrast = new QPushButton(QStringLiteral("Apply"));
    applyContrast->setObjectName(QStringLiteral("btnApplyContrast"));
    connect(applyContrast, &QPushButton::clicked, this, [this] { CommitAdjustment(); });
    crow->addWidget(applyContrast);
    cv->addLayout(crow);
    pv->addWidget(BoxContrast);
    connect(BrightBar, &QSlider::valueChanged, this, [this] { AdjustmentChanged(false); });
    connect(ContrastBar, &QSlider::valueChanged, this, [this] { AdjustmentChanged(false); });
    // A fixed setting of the two bars, not a measurement of the picture. Each bar that moves runs
    // AdjustmentChanged; the second restarts the commit timer, so the full picture gets both
    // values in one go.
    connect(btnAutoContrast, &QPushButton::clicked, this, [this] {
        BrightBar->setValue(1);
        ContrastBar->setValue(2);
    });
    connect(btnResetContrast, &QPushButton::clicked, this, [this] { ResetAdjustment(); });

    // Hue, saturation, luminance.
    BoxHSL = MakeBox(QStringLiteral("BoxHSL"), QStringLiteral("HSL"));
    auto* hv = new QVBoxLayout(BoxHSL);
    HueBar = AddPlainBar(hv, QStringLiteral("Hue"), QStringLiteral("HueBar"), -180, 180);
    SatBar = AddPlainBar(hv, QStringLiteral("Saturation"), QStringLiteral("SatBar"), -100, 100);
    LumBar = AddPlainBar(hv, QStringLiteral("Luminance"), QStringLiteral("LumBar"), -100, 100);
    auto* hrow = new QHBoxLayout;
    colorize1 = new QCheckBox(QStringLiteral("Colorize"));
    colorize1->setObjectName(QStringLiteral("colorize1"));
    btnResetHSL = new QPushButton(QStringLiteral("Reset"));
    btnResetHSL->setObjectName(QStringLiteral("btnResetHSL"));
    hrow->addWidget(colorize1);
    hrow->addStretch();
    hrow->addWidget(btnResetHSL);
    auto* applyHSL = new QPushButton(QStringLiteral("Apply"));
    applyHSL->setObjectName(QStringLiteral("btnApplyHSL"));
    connect(applyHSL, &QPushButton::clicked, this, [this] { CommitAdjustment(); });
    hrow->addWidget(applyHSL);
    hv->addLayout(hrow);
    pv->addWidget(BoxHSL);
    for (QSlider* s : {HueBar, SatBar, LumBar})
        connect(s, &QSlider::valueChanged, this, [this] { AdjustmentChanged(false); });
    // Forced, because the check box changes the method while the bars keep their values; without
    // the force the comparison in AdjustmentChanged would see no change and return.
    connect(colorize1, &QCheckBox::toggled, this, [this] { AdjustmentChanged(true); });
    connect(btnResetHSL, &QPushButton::clicked, this, [this] { ResetAdjustment(); });

    StatusLabel = new QLabel;
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    pv->addWidget(StatusLabel);
    pv->addStretch(1);

    auto* okRow = new QHBoxLayout;
    btn_ok = new QPushButton(QStringLiteral("OK"));
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_close = new QPushButton(QStringLiteral("Exit"));
    btn_close->setObjectName(QStringLiteral("btn_close"));
    okRow->addWidget(btn_ok);
    okRow->addWidget(btn_close);
    pv->addLayout(okRow);
    // A bar moved less than 300 ms ago exists only in the preview, so it is committed before the
    // dialog ends. Exit leaves without that.
    connect(btn_ok, &QPushButton::clicked, this, [this] {
        CommitAdjustment();
        accept();
    });
    connect(btn_close, &QPushButton::clicked, this, [this] { reject(); });

    // Mouse input of the work view.
    FView->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers mods, QPointF p) {
        if (button == Qt::RightButton || button != Qt::LeftButton) return;
        if (mods & (Qt::AltModifier | Qt::ControlModifier)) {
            // Many window managers take Alt+click, so Ctrl+click picks the source too.
            CommitAdjustment();
            // The source is a copy of the picture at this moment, with any adjustment already
            // committed. Later strokes change the picture but not the copy, so cloned areas are
            // not cloned from again.
            FCloneSource.Assign(FImage);
            FCloneSourcePoint = TPoint{int32_t(std::floor(p.x())), int32_t(std::floor(p.y()))};
            // Tells StartPainting to work out a new offset at the next clone stroke.
            FCloneTargetPending = true;
            UpdateBudget();
            return;
        }
        // SetImage puts the source point at -1, -1, so a negative X stands for "no source picked
        // yet". The press then explains itself instead of starting a stroke.
        if (FPaintMode == pemClone && FToolKind == tkBrush && FCloneSourcePoint.X < 0) {
            const QString text = CloneSourceMessage();
            // A host that sets this handler shows the message itself; otherwise a modal box
            // appears.
            if (OnInformation)
                OnInformation(text);
            else
                QMessageBox::information(this, QString(), text);
            return;
        }
        // Presses of the selection tools do nothing here. They come back as a whole through
        // OnSelection once the gesture is finished.
        if (FToolKind == tkBrush) StartPainting(p);
    };
    FView->OnMouseMove = [this](QPointF p) {
        // Moves also arrive without a stroke under way and are ignored then. During a stroke just
        // the view is redrawn; the budget, the undo buttons and the navigator wait for
        // StopPainting.
        if (!FStroke) return;
        FStroke->MoveTo({p.x(), p.y()});
        FView->ImageChanged();
    };
    FView->OnMouseUp = [this](Qt::MouseButton button) {
        if (FToolKind == tkBrush && button != Qt::RightButton && FStroke) StopPainting();
    };
    FView->OnSelection = [this](TToolKind kind, const std::vector<QPointF>& pts) {
        OnSelectionGesture(kind, pts);
    };

    // The casts give the list one common element type, which the compiler cannot deduce from mixed
    // pointer types.
    for (QWidget* w : {ToolRedEye, ToolClone, ToolErase, ToolRetouch, ToolRestore, ToolPaint,
                       static_cast<QWidget*>(BoxBrush), static_cast<QWidget*>(BoxWand),
                       static_cast<QWidget*>(BoxContrast), static_cast<QWidget*>(BoxHSL)})
        w->hide();
    // setChecked sends no clicked signal, so this marks the first sub-tools without running their
    // Down handlers.
    FEraseButtons[0]->setChecked(true);
    FRetouchButtons[0]->setChecked(true);
    UpdateUndoButtons();
}

// Takes a copy of the caller's picture, which itself is not touched by the dialog. What belonged
// to the previous picture goes with it: undo and redo steps, clone source and selection.
void TRDworkshop1::SetImage(const TBitmap32& Bitmap)
{
    FImage.Assign(Bitmap);
    FImage.SetDrawMode(dmBlend);
    FUndo->ClearUndo();
    FUndo->ClearRedo();
    // The history copy: what restore paints back.
    FHistory.Assign(FImage);
    FCloneSource = TBitmap32();
    // The negative point makes the clone tool ask for a source again, since the old one lay in
    // another picture.
    FCloneSourcePoint = TPoint{-1, -1};
    FMask = TByteMap();
    FView->SetSelection(nullptr);
    // The view gets the address of the member, not a copy. Strokes and adjustments therefore
    // change FImage in place, and ImageChanged is enough to show them.
    FView->SetImage(&FImage);
    FNavigator->Refresh();
    // The history copy has just taken on the new picture's size, so the share left for undo steps
    // changes too.
    UpdateBudget();
    UpdateUndoButtons();
}

// Commits first, so the caller gets what the preview shows even when the timer has not run out
// yet. That is why this getter is not const.
const TBitmap32& TRDworkshop1::Image()
{
    CommitAdjustment();
    return FImage;
}

// Tools count from 1 and buttons from 0. The clamp sends a value outside 1 to 8 to the nearest
// end, so 0 gives the first button and 9 the last, and the index stays within the list.
QToolButton* TRDworkshop1::ToolButton(TRetouchTool Tool) const
{
    return FMainButtons[size_t(std::clamp(int32_t(Tool), 1, 8) - 1)];
}

QToolButton* TRDworkshop1::EraseButton(TEraseTool Tool) const
{
    return FEraseButtons[size_t(std::clamp(int32_t(Tool), 1, 5) - 1)];
}

// The index counts from 1 here, as the tool numbers do, while FRetouchSub counts from 0.
QToolButton* TRDworkshop1::RetouchButton(int32_t Index) const
{
    return FRetouchButtons[size_t(std::clamp(Index, 1, 8) - 1)];
}

void TRDworkshop1::StartWith(TRetouchTool Tool)
{
    // The sub-tool is chosen before the main one, because DownButton passes FRetouchSub on when it
    // works out the paint mode.
    if (Tool == rtRetouch) DownRTButton(RetouchButton(1));
    DownButton(ToolButton(Tool));
    FStartTool = Tool;
    // The tool is remembered because the title is set again in showEvent, when its hint may have
    // been translated.
    ShowStartTitle();
}

void TRDworkshop1::ShowStartTitle()
{
    // The form's caption names the red-eye tool; any other tool is named by its hint.
    if (FStartTool == rtRedEye) return;
    // The button's current tool tip fills the placeholder: starting with Clone gives "Photo
    // retouch: Clone Tool" in the built-in texts.
    setWindowTitle(NamedText(QStringLiteral("strRetouchToolTitle"),
                             QStringLiteral("Photo retouch: %s"),
                             {ToolButton(FStartTool)->toolTip()}));
}

int64_t TRDworkshop1::MemoryBytes() const
{
    // Four bytes a pixel: 4000 x 3000 makes 48,000,000. The width is widened first because 30000 x
    // 30000 x 4 = 3,600,000,000 would not fit in 32 bits. The picture itself and the reduced
    // preview are left out of the sum.
    auto bytes = [](const TBitmap32& b) { return int64_t(b.Width()) * b.Height() * 4; };
    return bytes(FHistory) + bytes(FCloneSource) + bytes(FAdjustBase) + FUndo->Bytes();
}

void TRDworkshop1::UpdateBudget()
{
    auto bytes = [](const TBitmap32& b) { return int64_t(b.Width()) * b.Height() * 4; };
    // The form's copies and the undo steps share RetouchMemoryBudget, so the methods that make or
    // drop one of these copies call this afterwards. With a picture of 48 million bytes, the
    // history copy and a clone source take 96 million away from the undo steps.
    const int64_t copies = bytes(FHistory) + bytes(FCloneSource) + bytes(FAdjustBase);
    // The undo steps always keep room for one full image, the least one step may need.
    FUndo->SetBudget(std::max(RetouchMemoryBudget - copies, bytes(FImage)));
    if (FUndo->DroppedSteps())
        StatusLabel->setText(
            NamedText(QStringLiteral("strRetouchUndoDropped"),
                      QStringLiteral("Older undo steps were dropped to save memory."), {}));
}

// Switches the main tool. The steps build on each other: the tool gives the paint mode, then the
// visible groups, then the adjustment state, and last the mouse kind.
void TRDworkshop1::DownButton(QToolButton* Sender)
{
    const auto it = std::find(FMainButtons.begin(), FMainButtons.end(), Sender);
    if (it == FMainButtons.end()) return;
    // Must run while FTool is still the old tool, because ApplyAdjustment picks its formula by it.
    // After the switch a waiting contrast change would be applied as something else.
    CommitAdjustment();
    for (QToolButton* b : FMainButtons)
        b->setChecked(b == Sender);
    FTool = TRetouchTool(int32_t(it - FMainButtons.begin()) + 1);
    FPaintMode = PaintModeFor(FTool, FRetouchSub, FPaintMode);
    ShowToolGroups();
    // This also happens when the adjustment tool already down is clicked again: it takes a new
    // base, sets the bars to 0 and opens a new undo point.
    if (FTool == rtHSL || FTool == rtContrast) {
        ChooseAdjustmentTool(FTool);
    } else if (!FAdjustBase.Empty()) {
        // Reset belongs to the adjustment tools: their base is no longer needed.
        FAdjustBase = TBitmap32();
        FPreviewBase = QImage();
        UpdateBudget();
    }
    // Comes last, as it works from the tool set above. For red eye it also drops the mask, so a
    // selection left from erasing cannot be treated as an eye.
    ApplyMouseInteraction(FTool == rtRedEye);
}

void TRDworkshop1::DownTERButton(QToolButton* Sender)
{
    const auto it = std::find(FEraseButtons.begin(), FEraseButtons.end(), Sender);
    if (it == FEraseButtons.end()) return;
    for (QToolButton* b : FEraseButtons)
        b->setChecked(b == Sender);
    // The choice is kept even while another main tool is down; DownButton picks it up when Erase
    // is chosen.
    FEraseTool = TEraseTool(int32_t(it - FEraseButtons.begin()) + 1);
    if (FTool == rtErase) {
        FPaintMode = PaintModeFor(FTool, FRetouchSub, FPaintMode);
        ShowToolGroups();
        ApplyMouseInteraction(false);
    }
}

void TRDworkshop1::DownRTButton(QToolButton* Sender)
{
    const auto it = std::find(FRetouchButtons.begin(), FRetouchButtons.end(), Sender);
    if (it == FRetouchButtons.end()) return;
    for (QToolButton* b : FRetouchButtons)
        b->setChecked(b == Sender);
    FRetouchSub = int32_t(it - FRetouchButtons.begin());
    // The eight retouch modes follow one another from 6 in the order of the buttons: the third
    // button has index 2 and gives mode 8. The cast to TPaintMode in StartPainting relies on this.
    FPaintMode = 6 + FRetouchSub;
    if (FTool == rtRetouch) ApplyMouseInteraction(false);
}

void TRDworkshop1::ShowToolGroups()
{
    // Painting is held off while many widgets change their visibility, so the panel does not show
    // the steps in between.
    setUpdatesEnabled(false);
    ToolRedEye->setVisible(FTool == rtRedEye);
    ToolClone->setVisible(FTool == rtClone);
    ToolErase->setVisible(FTool == rtErase);
    ToolRetouch->setVisible(FTool == rtRetouch);
    ToolRestore->setVisible(FTool == rtRestore);
    ToolPaint->setVisible(FTool == rtPaint);
    BoxHSL->setVisible(FTool == rtHSL);
    BoxContrast->setVisible(FTool == rtContrast);
    if (FTool != rtHSL && FTool != rtContrast) {
        // One table decides which brush controls a tool has. For Erase it also decides between the
        // two boxes: the selection box appears just when the brush box does not.
        const TBrushControls c = BrushControlsFor(FTool, FEraseTool);
        BoxBrush->setVisible(c.BrushBox);
        BoxWand->setVisible(FTool == rtErase && !c.BrushBox);
        FOpacityRow->setVisible(c.Opacity);
        CheckBox_LargeSteps->setVisible(c.LargeSteps);
        CheckBox_PaintOnlyOnce->setVisible(c.PaintOnlyOnce);
        CheckBox_EnableAlpha->setVisible(c.AlphaEditing);
        CheckBox_RotateBrush->setVisible(c.RotateBrush);
        ComboBox_BlendMode2->setVisible(c.BlendMode);
        const bool wand = FTool == rtErase && FEraseTool == etMagicWand;
        MagicTolBar->parentWidget()->setVisible(true);
        // Tolerance, mode and filter concern the wand alone. Lasso, rectangle and circle keep the
        // feather, Auto Apply and the four buttons.
        FWandToleranceRow->setVisible(wand);
    } else {
        BoxBrush->hide();
        BoxWand->hide();
    }
    setUpdatesEnabled(true);
    // The tool's own buttons and settings may need a wider column.
    ApplyPanelLayout();
}

void TRDworkshop1::ApplyMouseInteraction(bool ForRedEye)
{
    // The present kind is passed along with the tools, so ToolKindFor can take it into account.
    FToolKind = ToolKindFor(FTool, FEraseTool, FToolKind);
    if (ForRedEye || FToolKind == tkBrush) {
        // A brush does not work through the selection, and red eye needs a circle of its own, so
        // the old mask goes. Switching between the selection tools of Erase keeps it.
        FMask = TByteMap();
        FView->SetSelection(nullptr);
    }
    FView->SetToolKind(FToolKind);
}

void TRDworkshop1::OnSelectionGesture(TToolKind Kind, const std::vector<QPointF>& Points)
{
    if (FImage.Empty() || Points.empty()) return;
    const int32_t w = FImage.Width(), h = FImage.Height();
    auto corners = [&] {
        // The first and last points are opposite corners, and normalizing lets the drag run in any
        // direction. Rounding outwards takes in each pixel touched: a drag from (10.6, 5.2) to
        // (3.1, 8.9) gives left 3, top 5, right 11 and bottom 9.
        const QRectF r = QRectF(Points.front(), Points.back()).normalized();
        return TRect{int32_t(std::floor(r.left())), int32_t(std::floor(r.top())),
                     int32_t(std::ceil(r.right())), int32_t(std::ceil(r.bottom()))};
    };
    switch (Kind) {
    case tkLasso: {
        std::vector<TMaskPoint> pts;
        for (const QPointF& p : Points)
            pts.push_back({p.x(), p.y()});
        SelectPolygon(FMask, w, h, pts);
        break;
    }
    case tkRectangle:
        SelectRectangle(FMask, w, h, corners());
        break;
    case tkCircle:
        SelectEllipse(FMask, w, h, corners());
        break;
    case tkMagicWand:
        // The wand compares pixels of the full picture, so a previewed adjustment has to be in it
        // first. The other shapes need just the picture's size.
        CommitAdjustment();
        SelectMagicWand(FMask, FImage, int32_t(std::floor(Points[0].x())),
                        int32_t(std::floor(Points[0].y())), MagicWandTolerance1->value(),
                        IEMagicWandMode1->isChecked(), MagicWandMaxFilter1->isChecked());
        break;
    default:
        // Other kinds make no selection, so the mask and the view stay as they are.
        return;
    }
    SelectionChanged();
}

// The feather and Auto Apply keep their values while their box is hidden. This test keeps them
// from acting on the circle drawn for red eye.
bool TRDworkshop1::EraseSelectionToolDown() const
{
    return FTool == rtErase && FEraseTool != etBrush;
}

void TRDworkshop1::SelectionChanged()
{
    const bool has = MaskHasSelection(FMask);
    // Feathering comes before the view gets the mask and before Auto Apply, so that both the
    // outline and the erased edge use the softened mask.
    if (sEdit1->value() > 0 && has && EraseSelectionToolDown()) FeatherMask(FMask, sEdit1->value());
    FView->SetSelection(has ? &FMask : nullptr);
    if (AutoApply->isChecked() && has && EraseSelectionToolDown()) ApplyErase();
}

void TRDworkshop1::ApplyErase()
{
    if (FImage.Empty() || !MaskHasSelection(FMask)) return;
    // The order matters. A waiting adjustment goes in first, as a commit returns to the last undo
    // point and would take the erase away if it came later. Then the new point opens, and Touch
    // names the area before its pixels change, limited to the bounds of the mask.
    CommitAdjustment();
    SaveUndoPoint();
    FUndo->Touch(MaskBounds(FMask));
    EraseSelection(FImage, FMask);
    // The step stays, so the erase can be undone like every other change.
    ImageChanged();
}

void TRDworkshop1::ApplyRedEye()
{
    if (FImage.Empty() || !MaskHasSelection(FMask)) return;
    // The same order as in ApplyErase and for the same reasons. The mask stays afterwards, so a
    // second click works on the same eye again.
    CommitAdjustment();
    SaveUndoPoint();
    FUndo->Touch(MaskBounds(FMask));
    RedEyeRemoval(FImage, FMask);
    ImageChanged();
}

// Returns the brush tip and fills in the settings that describe how it moves: step, rotation and
// transparence. The remaining settings are StartPainting's. The feather shapes the round tip only;
// a tip from a file takes just the radius.
TByteMap TRDworkshop1::ConfigureBrush(TPaintSettings& Settings)
{
    const int32_t r = RadiusBar->value();
    // The check box keeps its state when a tool hides it, so it counts only while it is visible.
    Settings.Step =
        BrushStep(r, CheckBox_LargeSteps->isVisible() && CheckBox_LargeSteps->isChecked());
    Settings.RotateBrush = CheckBox_RotateBrush->isChecked();
    Settings.Transparence = BrushTransparence(OpacityBar->value());
    // With "From File" chosen but no picture loaded, the round tip is used.
    if (RadioBrushFile->isChecked() && !FBrushPicture.Empty())
        return MakeBitmapTip(FBrushPicture, r);
    return MakeRoundTip(r, FeatherBar->value());
}

void TRDworkshop1::StartPainting(QPointF P)
{
    // A press while a stroke is under way is ignored, so one stroke runs until StopPainting.
    if (FStroke || FImage.Empty()) return;
    // Has to precede SaveUndoPoint below. A commit that came later would go back to the point of
    // this stroke and wipe out what it had painted.
    CommitAdjustment();
    TPaintSettings s;
    s.Mode = TPaintMode(FPaintMode);
    s.PaintOnlyOnce = CheckBox_PaintOnlyOnce->isChecked();
    s.AlphaEditing = CheckBox_EnableAlpha->isChecked();
    TByteMap tip = ConfigureBrush(s);
    s.Color = Color32(ColorPaint->Color());
    s.EffectAmount = 80;
    // The settings point at the form's own bitmaps, so these must stay in place while the stroke
    // lives.
    s.History = &FHistory;
    s.CloneSource = FCloneSource.Empty() ? nullptr : &FCloneSource;
    // The offset is source minus target in whole pixels. With the source at (120, 80) and a first
    // press at (200.7, 90.2), the target is pixel (200, 90) and the offset (-80, -10). A second
    // stroke at (210, 95) then belongs to source pixel (130, 85). The offset holds until another
    // source is picked.
    if (FCloneTargetPending && FPaintMode == pemClone) {
        // The first stroke after picking the source fixes the offset for the following ones.
        FCloneOffset = TPoint{FCloneSourcePoint.X - int32_t(std::floor(P.x())),
                              FCloneSourcePoint.Y - int32_t(std::floor(P.y()))};
        FCloneTargetPending = false;
    }
    s.CloneOffset = FCloneOffset;
    // The blend list counts in colour mode alone. Other modes use the normal blend whatever the
    // list still shows, and so does a list with nothing chosen.
    s.Blend = FPaintMode == pemColor && ComboBox_BlendMode2->currentIndex() >= 0
                  ? TPaintBlend(ComboBox_BlendMode2->currentIndex())
                  : pbNormal;
    SaveUndoPoint();
    FStroke = std::make_unique<TPaintStroke>(FImage, std::move(tip), s);
    // Set before Begin, so no dab can change pixels before the undo step knows their area. The
    // whole stroke shares the one point saved above and is undone as one step.
    FStroke->OnBeforeDab = [this](const TRect& r) { FUndo->Touch(r); };
    FStroke->Begin({P.x(), P.y()});
    FView->ImageChanged();
}

void TRDworkshop1::StopPainting()
{
    // The stroke ends before the refresh, so the budget and the undo buttons are worked out with
    // the finished step.
    FStroke.reset();
    ImageChanged();
}

void TRDworkshop1::SaveUndoPoint()
{
    FUndo->SaveUndoPoint();
    UpdateUndoButtons();
}

void TRDworkshop1::UndoStep()
{
    // A change that is still just a preview goes onto the picture first. Undo then takes back what
    // the user sees and not the step before it.
    CommitAdjustment();
    FUndo->Undo();
    ImageChanged();
}

void TRDworkshop1::RedoStep()
{
    CommitAdjustment();
    FUndo->Redo();
    ImageChanged();
}

void TRDworkshop1::UpdateUndoButtons()
{
    // The buttons follow the counts, so this runs after each call that adds, takes back or drops
    // steps.
    btnUndo->setEnabled(FUndo->UndoCount() > 0);
    btnRedo->setEnabled(FUndo->RedoCount() > 0);
}

void TRDworkshop1::ImageChanged()
{
    // The budget comes first because lowering it may drop undo steps, and the buttons below read
    // the number that is left.
    UpdateBudget();
    UpdateUndoButtons();
    FView->ImageChanged();
    FNavigator->Refresh();
}

// --- Adjustments ----------------------------------------------------------------------------

void TRDworkshop1::ChooseAdjustmentTool(TRetouchTool Tool)
{
    // The full-size base is what ResetAdjustment puts back and what the preview is reduced from.
    // CommitAdjustment does not use it; it starts from the last undo point.
    FAdjustBase.Assign(FImage);
    // The bars start from the picture as it is now.
    {
        // Without the blockers, each bar going back to 0 would run AdjustmentChanged, show a
        // preview and start the timer for a change nobody made.
        const QSignalBlocker b1(BrightBar), b2(ContrastBar), b3(HueBar), b4(SatBar), b5(LumBar),
            b6(colorize1);
        for (QSlider* s : {BrightBar, ContrastBar, HueBar, SatBar, LumBar})
            s->setValue(0);
        colorize1->setChecked(false);
    }
    // The applied values have to agree with the bars, as AdjustmentChanged compares the two to
    // tell whether anything moved.
    ahue = asat = alum = acon = abri = 0;
    FColorizeApplied = false;
    // The reduced preview: the base at about the size the view shows it.
    const int32_t side = std::max({FView->width(), FView->height(), 800});
    const QImage view = FAdjustBase.ImageView();
    // In a view of 900 x 650 the side is 900, so a picture of 4000 x 3000 is reduced to 900 x 675.
    // One of 600 x 400 keeps its size. Either way the result is an image of its own, and the fast
    // scaling keeps the choice of a tool quick.
    FPreviewBase = (FAdjustBase.Width() > side || FAdjustBase.Height() > side)
                       ? view.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)
                       : view.copy();
    // One point for the whole visit to the tool: however often the bars move, each commit returns
    // here.
    SaveUndoPoint();
    UpdateBudget();
    if (Tool == rtContrast) {
        FMask = TByteMap();
        FView->SetSelection(nullptr);
    }
}

// Changes the given bitmap in place with the applied values, not with the bars' present ones. The
// preview and the full picture both pass through it, so they get the same formula. The bitmap has
// to come in unadjusted, or the effect would be added to an earlier one.
void TRDworkshop1::ApplyAdjustment(TBitmap32& Bitmap) const
{
    if (FTool == rtContrast || (FTool != rtHSL && (acon || abri))) {
        Contrast(Bitmap, acon);
        // One amount for the three channels, so brightness moves them alike.
        IntensityRGBall(Bitmap, abri, abri, abri);
    } else if (FColorizeApplied) {
        Colorize(Bitmap, ahue, asat, alum);
    } else {
        HSLvar(Bitmap, ahue, asat, alum);
    }
}

// Runs at each movement of a bar. It takes over the bars' values, shows them on the reduced base
// and leaves the full picture to CommitAdjustment. Without a base no adjustment tool is down, and
// nothing happens.
void TRDworkshop1::AdjustmentChanged(bool Force)
{
    if (FAdjustBase.Empty()) return;
    if (FTool == rtContrast) {
        // Nothing to do when the bars stand where the applied values already are, unless the
        // caller forces it.
        if (!Force && ContrastBar->value() == acon && BrightBar->value() == abri) return;
        acon = ContrastBar->value();
        abri = BrightBar->value();
    } else if (FTool == rtHSL) {
        if (!Force && HueBar->value() == ahue && SatBar->value() == asat && LumBar->value() == alum)
            return;
        ahue = HueBar->value();
        asat = SatBar->value();
        alum = LumBar->value();
        FColorizeApplied = colorize1->isChecked();
    } else {
        return;
    }
    // The bar's effect is shown at once on the reduced preview; the full picture follows when
    // the bars rest (or before anything else reads it).
    TBitmap32 preview = FromImage(FPreviewBase);
    // Works on a fresh copy of the reduced base each time, so values replace one another: a bar
    // moved from 10 to 30 shows the effect of 30, not of 40.
    ApplyAdjustment(preview);
    FView->SetPreview(preview.ImageView().copy());
    // The flag says that the full picture lags behind the preview. It is what makes the next
    // CommitAdjustment do any work.
    FAdjustPending = true;
    FCommitTimer->start();
}

// Brings the full picture up to the previewed state and does nothing when no change is waiting, so
// callers can use it freely before they read or change the picture. If hue 10 was committed and
// the bar then rests at 30, the second commit first goes back to the saved point and applies 30 to
// the unadjusted picture.
void TRDworkshop1::CommitAdjustment()
{
    if (!FAdjustPending) return;
    FAdjustPending = false;
    FCommitTimer->stop();
    // From the last undo point, so the adjustments never pile up; after an undo emptied the
    // list, the picture as it is now becomes that point.
    if (!FUndo->RestoreLastPoint()) SaveUndoPoint();
    // An adjustment can change any pixel, so the step takes the whole picture, and it does so
    // before the first pixel changes.
    FUndo->TouchAll();
    ApplyAdjustment(FImage);
    // The preview is taken away once the full picture holds the same change.
    FView->SetPreview(QImage());
    ImageChanged();
}

void TRDworkshop1::ResetAdjustment()
{
    // The timer and the flag go first, so a change that was still waiting cannot be committed
    // after the reset.
    FCommitTimer->stop();
    FAdjustPending = false;
    {
        // Blocked, so that setting the bars to 0 does not start a new preview and a new commit.
        const QSignalBlocker b1(BrightBar), b2(ContrastBar), b3(HueBar), b4(SatBar), b5(LumBar);
        if (FTool == rtContrast) {
            BrightBar->setValue(0);
            ContrastBar->setValue(0);
            acon = abri = 0;
        } else {
            HueBar->setValue(0);
            SatBar->setValue(0);
            LumBar->setValue(0);
            ahue = asat = alum = 0;
        }
    }
    // The base is put back only when it exists and still has the picture's size.
    if (!FAdjustBase.Empty() && FAdjustBase.Width() == FImage.Width() &&
        FAdjustBase.Height() == FImage.Height()) {
        // No new undo point is saved: the reset belongs to the step that is already open.
        FUndo->TouchAll();
        FImage.Assign(FAdjustBase);
        // Set again after Assign, as SetImage does, so the picture keeps blending by its alpha.
        FImage.SetDrawMode(dmBlend);
    }
    FView->SetPreview(QImage());
    ImageChanged();
}

// --- Brush file -----------------------------------------------------------------------------

QString TRDworkshop1::BrushFileTitle()
{
    return NamedText(QStringLiteral("strBrushFileTitle"), QStringLiteral("Brush"), {});
}

QString TRDworkshop1::BrushFileFilter()
{
    // Only the word before the bracket is translated. The patterns are the syntax by which the
    // file dialog filters, so they stay outside the text.
    return NamedText(QStringLiteral("strBrushFileImages"), QStringLiteral("Images"), {}) +
           QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)");
}

void TRDworkshop1::LoadFileClick()
{
    QString file;
    // A host can supply the file name itself. An empty name from either source means that nothing
    // was chosen.
    if (OnOpenBrushFile)
        file = OnOpenBrushFile();
    else
        file = QFileDialog::getOpenFileName(this, BrushFileTitle(), QString(), BrushFileFilter());
    // The file is read into a local bitmap, so a cancelled choice or a failed read leaves the
    // brush loaded earlier in use.
    TBitmap32 brush;
    if (!file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            try {
                // Brushes are small: the decode is capped far below a photo's size.
                LoadBitmapFromStream(f, QLatin1Char('.') + QFileInfo(file).suffix().toLower(),
                                     &brush, TPoint{1024, 1024}, 0, 0, 0, 0);
            } catch (const std::exception&) {
                // Throws away whatever a failed decode may have left, so a half-read picture
                // cannot become the brush.
                brush = TBitmap32();
            }
        }
    }
    if (!brush.Empty()) {
        FBrushPicture = std::move(brush);
        ImageEnView3->setPixmap(QPixmap::fromImage(FBrushPicture.ImageView().scaled(
            ImageEnView3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Reached with no picture only when none was ever loaded. Checking "Default" unchecks "From
    // File" through their group, and the blocker keeps the handler of "From File" out of it.
    if (FBrushPicture.Empty()) {
        const QSignalBlocker block(RadioBrushFile);
        RadioBrushDefault->setChecked(true);
    }
}

// --- Form -----------------------------------------------------------------------------------

void TRDworkshop1::ApplyPanelLayout()
{
    // The form's height decides the usual width and whether the column gets a scroll bar, so this
    // runs again after each resize.
    const TToolPanelLayout l = ToolPanelLayout(height());
    // The column is at least as wide as the tools shown so far need beside the scroll bar: a
    // translated row of buttons may need more than the usual width. It does not narrow again,
    // so that it keeps its width from tool to tool.
    QLayout* content = Panel1->widget()->layout();
    // Showing or hiding a group may leave an old size in the layout. Dropping it and laying out at
    // once makes the hint below count the widgets that are visible now.
    content->invalidate();
    content->activate();
    FPanelContentWidth = std::max(FPanelContentWidth, content->sizeHint().width());
    // The scroll bar takes its width from the column, so it is added when shown. With content of
    // 230 pixels, no frame and a bar of 17, the need is 247; a usual width of 220 would give way
    // to it.
    const int need = FPanelContentWidth + 2 * Panel1->frameWidth() +
                     (l.VerticalScrollBar ? Panel1->verticalScrollBar()->sizeHint().width() : 0);
    setUpdatesEnabled(false);
    Panel1->setFixedWidth(std::max(l.Width, need));
    Panel1->setVerticalScrollBarPolicy(l.VerticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
    setUpdatesEnabled(true);
}

void TRDworkshop1::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    // The language's texts came with the showing: the title takes the tool's translated hint,
    // the tool column the width its translated buttons need.
    ShowStartTitle();
    // Runs once the event loop turns again, when the events of this showing that are already
    // queued have been handled.
    QTimer::singleShot(0, this, [this] { ApplyPanelLayout(); });
    FView->Fit();
    // Each showing begins the fade from the start; the timer stops itself at full opacity.
    FFadeAlpha = 0;
    fadeTimer->start();
}

void TRDworkshop1::resizeEvent(QResizeEvent* E)
{
    QDialog::resizeEvent(E);
    // A new height may bring the scroll bar in or take it away, which changes the width the column
    // needs.
    ApplyPanelLayout();
}

void TRDworkshop1::closeEvent(QCloseEvent* E)
{
    // A stroke still under way ends before the form closes. What it has painted so far stays in
    // the picture, under the undo point saved at its start.
    FStroke.reset();
    QDialog::closeEvent(E);
}

} // namespace plakora
