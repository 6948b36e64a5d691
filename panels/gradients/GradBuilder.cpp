/*
 * Runs the editing loop of the gradient dialog. Mouse and key events reach a strip view, which
 * finds the marker under the pointer and calls the builder; the builder changes the marker, and
 * ReCalcData derives the segments g and ga from both strips and paints the preview. ShowCurrent
 * goes the other way and copies the marker LastPoint into the stop controls, with FControlsActive
 * off so that their change signals are not taken for edits. Reinit turns the segments back into
 * markers, which frees the old ones, so LastPoint is set anew there.
 */
#include "GradBuilder.h"

#include "GradientFile.h"
#include "GradientThumbs.h"

#include "engine/effects/dtpColorStops.h"
#include "panels/effects/EffectServices.h"
#include "platform/core/FlagScope.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <exception>

namespace plakora {

namespace {

constexpr int PreviewWidth = GradExtent;
constexpr int PreviewHeight = 50;

QColor ShownColor(TColor C)
{
    return ColorToQColor(ColorToRGB(C));
}

} // namespace

// ---- the strips ------------------------------------------------------------------------------

TGradStripView::TGradStripView(TGradBuilder& Builder, TGradStrip& Strip, QWidget* Parent)
    : QWidget(Parent), FBuilder(Builder), FStrip(Strip)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

// A click at 108 gives 108 - 8 + 1 = 101, so the marker starts at 104 and reaches to 111, around
// the mouse. The clamp puts clicks left of the preview at 0 and those past its end at MaxX.
int32_t TGradStripView::StripXOf(int32_t WidgetX)
{
    // The marker (Left = x + 3, 8 wide) centred under the mouse.
    return std::clamp(WidgetX - PreviewOffset + 1, 0, TGradStrip::MaxX);
}

void TGradStripView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button).darker(108));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // LastPoint is shared by both strips, so at most one of the two views finds it among its
    // markers and draws the highlight.
    const TGradPoint* current = FBuilder.LastPoint;
    // A strip 27 high leaves 17 for the marker box; the floor of 1 keeps a very low widget from
    // giving a negative height.
    const int h = std::max(height() - 10, 1);
    // In list order, so that a later marker lies on top as it is hit first.
    for (int32_t i = 0; i < FStrip.Count(); ++i) {
        const TGradPoint* m = FStrip.Point(i);
        const QRect box(m->Left, 5, TGradStrip::MarkerWidth, h);
        p.fillRect(box, ShownColor(m->Color));
        const bool isCurrent = m == current;
        p.setPen(QPen(isCurrent ? palette().color(QPalette::Highlight) : QColor(64, 64, 64),
                      isCurrent ? 2 : 1));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (isCurrent) {
            const QPoint tip(m->Left + TGradStrip::MarkerWidth / 2, 1);
            const QPoint pts[3] = {tip + QPoint(-3, 0), tip + QPoint(3, 0), tip + QPoint(0, 3)};
            p.setBrush(palette().color(QPalette::Highlight));
            p.setPen(Qt::NoPen);
            p.drawPolygon(pts, 3);
            p.setBrush(Qt::NoBrush);
        }
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
}

void TGradStripView::mousePressEvent(QMouseEvent* Event)
{
    // Keys go to the widget with the focus, so a press makes this strip the one that StripKey
    // works on.
    setFocus(Qt::MouseFocusReason);
    const int x = Event->position().toPoint().x();
    TGradPoint* hit = FStrip.At(x);
    if (Event->button() == Qt::RightButton) {
        if (hit && !FStrip.IsOpacity())
            FBuilder.PopupMenu1Popup(hit, Event->globalPosition().toPoint());
        return;
    }
    if (Event->button() != Qt::LeftButton) return;
    if (hit) {
        FPressed = hit;
        FBuilder.MarkerMouseDown(FStrip, hit, Event->globalPosition().toPoint());
    } else {
        // The marker is added on release, so a press that has left the strip by then adds none.
        FPressedEmpty = true;
    }
}

void TGradStripView::mouseMoveEvent(QMouseEvent* Event)
{
    // The marker can go away while the button is down, for instance through the Delete key, so the
    // stored pointer is looked up in the strip before it is used.
    if (!FPressed || !FStrip.Holds(FPressed) || !(Event->buttons() & Qt::LeftButton)) return;
    FBuilder.MarkerMouseMove(FStrip, FPressed, Event->globalPosition().toPoint());
}

void TGradStripView::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) return;
    // Releasing a marker just ends the drag, as its moves were applied while they came in.
    if (FPressed) {
        FPressed = nullptr;
        FBuilder.MarkerMouseUp();
        return;
    }
    if (!FPressedEmpty) return;
    FPressedEmpty = false;
    const QPoint at = Event->position().toPoint();
    if (!rect().contains(at)) return;
    if (FStrip.IsOpacity())
        FBuilder.sPanel2Click(StripXOf(at.x()));
    else
        FBuilder.Panel2Click(StripXOf(at.x()));
}

// Qt sends press, release, double click, release. Clearing both press fields here makes the last
// release do nothing, so a double click on an empty spot adds one marker, not two. Away from the
// strip's ends that marker now lies under the mouse, so on the colour strip the same double click
// opens its colour choice.
void TGradStripView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) return;
    TGradPoint* hit = FStrip.At(Event->position().toPoint().x());
    FPressed = nullptr;
    FPressedEmpty = false;
    if (hit && !FStrip.IsOpacity()) {
        FBuilder.MarkerMouseUp();
        FBuilder.TemplatePanelDblClick(hit);
    }
}

void TGradStripView::keyPressEvent(QKeyEvent* Event)
{
    // A key the builder does not use goes on to the dialog; that is how Enter on the opacity strip
    // reaches the default button and Escape cancels.
    if (FBuilder.StripKey(FStrip, Event->key(), Event->modifiers()))
        Event->accept();
    else
        QWidget::keyPressEvent(Event);
}

// ---- the preview -----------------------------------------------------------------------------

TGradPreview::TGradPreview(QWidget* Parent) : QWidget(Parent) {}

void TGradPreview::SetImage(const QImage& Image)
{
    FImage = Image;
    update();
}

void TGradPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    constexpr int cell = 8;
    // A cell's shade follows the sum of its column and row: the one at (0, 0) is white, the one at
    // (8, 0) grey. The board must be painted before the image, which lets it through where its
    // alpha is below 255.
    for (int y = 0; y < height(); y += cell)
        for (int x = 0; x < width(); x += cell)
            p.fillRect(x, y, cell, cell,
                       ((x / cell + y / cell) % 2) ? QColor(204, 204, 204) : QColor(255, 255, 255));
    p.drawImage(0, 0, FImage);
}

// ---- the builder -----------------------------------------------------------------------------

TGradBuilder::TGradBuilder(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("GradBuilder"));
    setWindowTitle(QStringLiteral("Gradient builder"));
    setFixedSize(517, 544);
    setModal(true);

    // The views keep references to a and ba, which exist by now because members are made before
    // the constructor's body runs.
    sPanel2 = new TGradStripView(*this, ba, this);
    sPanel2->setObjectName(QStringLiteral("sPanel2"));
    // The strip starts 8 to the left of the preview (40 against 48), which is PreviewOffset.
    // Moving one without the other sets the markers beside the colours they stand for.
    sPanel2->setGeometry(40, 16, 416, 27);
    sPanel2->setToolTip(QStringLiteral("Opacity stops: click to add one, drag to move it"));
    ImageEnView1 = new TGradPreview(this);
    ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
    ImageEnView1->setGeometry(48, 48, PreviewWidth, PreviewHeight);
    Panel2 = new TGradStripView(*this, a, this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(40, 104, 416, 27);
    Panel2->setToolTip(QStringLiteral("Color stops: click to add one, drag to move it, "
                                      "double-click to change its color"));

    sGroupBox1 = new QGroupBox(QStringLiteral("Stops"), this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    sGroupBox1->setGeometry(10, 138, 497, 88);
    auto label = [this](const char* Name, const char* Caption, int X, int Y) {
        auto* l = new QLabel(QLatin1String(Caption), sGroupBox1);
        l->setObjectName(QLatin1String(Name));
        l->move(X, Y + 4);
        return l;
    };
    auto spin = [this](const char* Name, int X, int Y, int Step) {
        auto* s = new QSpinBox(sGroupBox1);
        s->setObjectName(QLatin1String(Name));
        s->setRange(0, 100);
        s->setSingleStep(Step);
        s->setGeometry(X, Y, 64, 24);
        return s;
    };
    label("Label1", "Color:", 12, 24);
    scolorsel1 = new TEffectColorButton(sGroupBox1);
    scolorsel1->setObjectName(QStringLiteral("scolorsel1"));
    scolorsel1->move(76, 24);
    label("Label2", "Location:", 150, 24);
    slcolor1 = spin("slcolor1", 230, 24, 1);
    sBitBtn1 = new QPushButton(QStringLiteral("Delete"), sGroupBox1);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setGeometry(400, 24, 84, 24);
    label("Label3", "Opacity:", 12, 54);
    sopacity1 = spin("sopacity1", 76, 54, 5);
    // Set before the signals are connected, so no handler runs for it.
    sopacity1->setValue(100);
    label("Label4", "Location:", 150, 54);
    slopacity1 = spin("slopacity1", 230, 54, 1);
    sBitBtn2 = new QPushButton(QStringLiteral("Delete"), sGroupBox1);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    sBitBtn2->setGeometry(400, 54, 84, 24);

    ImageEnMGrad2 = NewGradientThumbnailView(this, "ImageEnMGrad2", 36, 8);
    ImageEnMGrad2->setGeometry(10, 234, 496, 233);

    sButton2 = new QPushButton(QStringLiteral("Save"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(10, 500, 84, 28);
    sButton2->hide();
    sButton1 = new QPushButton(QStringLiteral("OK"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(322, 500, 88, 28);
    sButton1->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(418, 500, 88, 28);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Changecolor1 = PopupMenu1->addAction(QStringLiteral("Change color"));
    Changecolor1->setObjectName(QStringLiteral("Changecolor1"));
    PopupMenu1->setDefaultAction(Changecolor1);
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));

    connect(sButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(sButton2, &QPushButton::clicked, this, [this] { sButton2Click(); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
    connect(slcolor1, &QSpinBox::valueChanged, this, [this] { slcolor1Change(); });
    connect(slopacity1, &QSpinBox::valueChanged, this, [this] { slopacity1Change(); });
    connect(sopacity1, &QSpinBox::valueChanged, this, [this] { sopacity1Change(); });
    scolorsel1->OnChange = [this](TEffectColorButton*) { scolorsel1Change(); };
    connect(Changecolor1, &QAction::triggered, this, [this] { Changecolor1Click(); });
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
    // itemPressed comes for other mouse buttons too, so the left one is asked for here.
    // itemActivated below lets the keyboard choose a file.
    connect(ImageEnMGrad2, &QListWidget::itemPressed, this, [this](QListWidgetItem* Item) {
        if (QApplication::mouseButtons() & Qt::LeftButton) ImageEnMGrad2ImageSelect(Item);
    });
    connect(ImageEnMGrad2, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* Item) { ImageEnMGrad2ImageSelect(Item); });

    // The preview is painted at once, but the stop controls do not act until a ShowCurrent has
    // turned FControlsActive on.
    LastPoint = a.Point(0);
    ReCalcData();
}

// The strips a and ba are destroyed before the base class deletes the child widgets, so a view
// must not touch its strip while it is being destroyed.
TGradBuilder::~TGradBuilder() = default;

// Null tells that LastPoint is in neither strip, as after its marker was deleted, and that another
// marker has to be chosen.
TGradStrip* TGradBuilder::CurrentStrip()
{
    if (a.Holds(LastPoint)) return &a;
    if (ba.Holds(LastPoint)) return &ba;
    return nullptr;
}

void TGradBuilder::Report(const QString& Message)
{
    if (OnError)
        OnError(Message);
    else
        QMessageBox::warning(this, windowTitle(), Message);
}

void TGradBuilder::Repaint()
{
    sPanel2->update();
    Panel2->update();
}

// Needed after a change to a marker's place or colour or to the number of markers: g and ga are
// copies, and ReadStops and Reinit work from them, not from the markers.
void TGradBuilder::ReCalcData()
{
    g = a.Segments();
    ga = ba.Segments();
    const TRect r{0, 0, PreviewWidth, PreviewHeight};
    TBitmap32 colours(PreviewWidth, PreviewHeight);
    PaintGradientToBitmap(colours, r, g, 0);
    // The opacities are painted by themselves into a byte map and then set as the alpha of the
    // colour pixels, because the stops of the two strips need not lie at the same places.
    TByteMap alpha(PreviewWidth, PreviewHeight);
    PaintGradientToImage(alpha, r, ga);
    for (int32_t y = 0; y < PreviewHeight; ++y) {
        TColor32* d = colours.ScanLine(y);
        const uint8_t* o = alpha.ScanLine(y);
        for (int32_t x = 0; x < PreviewWidth; ++x)
            d[x] = SetAlpha(d[x], o[x]);
    }
    // The bitmap ends with this method, so the preview gets a deep copy of the pixels.
    ImageEnView1->SetImage(colours.ImageView().copy());
    Repaint();
}

// Does nothing unless LastPoint is a colour marker. A fixed end marker can change its colour, but
// its location box and Delete button stay off.
void TGradBuilder::ReCalcControl()
{
    if (!a.Holds(LastPoint)) return;
    {
        // setValue sends valueChanged at once. With the flag on, slcolor1Change would write the
        // shown whole number back and could shift the marker, as the 101 values of the box cannot
        // name 398 positions.
        const TFlagScope off(FControlsActive, false);
        const bool inner = !TGradStrip::IsFixed(LastPoint);
        slcolor1->setEnabled(inner);
        scolorsel1->setEnabled(true);
        scolorsel1->SetColor(LastPoint->Color);
        slcolor1->setValue(LastPoint->Location());
        sopacity1->setEnabled(false);
        slopacity1->setEnabled(false);
        sBitBtn1->setEnabled(inner);
        sBitBtn2->setEnabled(false);
    }
    // The controls act from now on.
    FControlsActive = true;
    Repaint();
}

// The counterpart for opacity markers. Such a marker holds a grey, which OpacityOfGrey turns into
// the 0 to 100 of the box.
void TGradBuilder::ReCalcControlAlpha()
{
    if (!ba.Holds(LastPoint)) return;
    {
        const TFlagScope off(FControlsActive, false);
        const bool inner = !TGradStrip::IsFixed(LastPoint);
        slopacity1->setEnabled(inner);
        sopacity1->setEnabled(true);
        sBitBtn2->setEnabled(inner);
        scolorsel1->setEnabled(false);
        slcolor1->setEnabled(false);
        sBitBtn1->setEnabled(false);
        slopacity1->setValue(LastPoint->Location());
        sopacity1->setValue(OpacityOfGrey(LastPoint->Color));
    }
    FControlsActive = true;
    Repaint();
}

// With LastPoint in neither strip this ends in ReCalcControl, which then returns without touching
// the controls.
void TGradBuilder::ShowCurrent()
{
    if (ba.Holds(LastPoint))
        ReCalcControlAlpha();
    else
        ReCalcControl();
}

// While the controls are inactive the marker is added but does not become current, so LastPoint
// stays as it was. The segments and the preview are left to the caller, who runs ReCalcData next.
TGradPoint* TGradBuilder::NewPoint(int32_t X, TColor Color)
{
    TGradPoint* p = a.NewPoint(X, Color);
    if (FControlsActive) {
        LastPoint = p;
        ReCalcControl();
    }
    return p;
}

TGradPoint* TGradBuilder::NewPointAlpha(int32_t X, TColor Color)
{
    TGradPoint* p = ba.NewPoint(X, Color);
    if (FControlsActive) {
        LastPoint = p;
        ReCalcControlAlpha();
    }
    return p;
}

// A fixed marker, or one that is not a colour marker, is refused and nothing changes. When P was
// current, LastPoint is now in neither strip and the first colour marker takes over; deleting
// another marker leaves the current one alone. The caller runs ReCalcData.
void TGradBuilder::DeleteFromArray(TGradPoint* P)
{
    if (!a.Delete(P)) return;
    if (!CurrentStrip()) LastPoint = a.Point(0);
    ShowCurrent();
}

void TGradBuilder::DeleteFromArrayAlpha(TGradPoint* P)
{
    if (!ba.Delete(P)) return;
    if (!CurrentStrip()) LastPoint = ba.Point(0);
    ShowCurrent();
}

// Rebuild frees the old markers, so the strip and place of the current one are noted first as
// plain values. The new markers come from g and ga, so a marker edit that has not gone through
// ReCalcData would be lost here.
void TGradBuilder::Reinit()
{
    // The current marker is found again by its place after the markers are made anew.
    const bool opacity = ba.Holds(LastPoint);
    const int32_t left = LastPoint && CurrentStrip() ? LastPoint->Left : -1;
    a.Rebuild(g);
    ba.Rebuild(ga);
    TGradStrip& strip = opacity ? ba : a;
    LastPoint = strip.Point(0);
    // Of several markers at the same place the last one is taken, which is also the one drawn on
    // top. Without a match the first marker stays current.
    for (int32_t i = 0; i < strip.Count(); ++i)
        if (strip.Point(i)->Left == left) LastPoint = strip.Point(i);
    ShowCurrent();
    ReCalcData();
}

// Values other than 0 and 1 are ignored. It ends in Reinit and so also turns g and ga into
// markers, which LoadFromArray relies on.
void TGradBuilder::SetDirection(int32_t Value)
{
    if (Value != 0 && Value != 1) return;
    sGroupBox1->raise();
    if (a.Count() < 2) a.Reset();
    if (ba.Count() < 2) ba.Reset();
    for (TsGradPie& s : g)
        s.Mode1 = Value;
    Reinit();
}

// CurrentArray is kept even when the array is too short to show. g has to be set before
// SetDirection, since the colour markers are made from it; the opacity markers come back from ga
// unchanged.
void TGradBuilder::LoadFromArray(const TsGradArray& NewArray)
{
    CurrentArray = NewArray;
    if (NewArray.size() < 2) return;
    g = NewArray;
    SetDirection(NewArray.front().Mode1);
}

// The order matters: the strips take the stops, ReCalcData carries the markers into g and ga, and
// Reinit makes them again from there, which gives both end markers their fixed names back.
void TGradBuilder::PutStops(const TdtpColorStopList& Colors, const TdtpColorStopList& Opacities)
{
    a.PutStops(Colors);
    ba.PutStops(Opacities);
    LastPoint = a.Point(0);
    ReCalcData();
    Reinit();
}

void TGradBuilder::ReadStops(TdtpColorStopList& Colors, TdtpColorStopList& Opacities) const
{
    SegmentsToStops(g, Colors);
    SegmentsToStops(ga, Opacities);
}

// A file without a fill method counts as method 0. For the second way the effect's palette has to
// be built before it is read, and the stops found in it match it within the tolerance of
// PaletteToStops.
void GradientFileStops(const TGradientFileValues& Values, TdtpColorStopList& Colors,
                       TdtpColorStopList& Opacities)
{
    if (Values.PaletteMethod == pmColorStops && Values.FillMethod.value_or(0) == 0) {
        LoadStopList(Values.Stops, Colors);
        LoadStopList(Values.StopsAlpha, Opacities);
        return;
    }
    TdtpGradientEffect gradient;
    ApplyGradientValues(Values, gradient);
    gradient.BuildPalette();
    PaletteToStops(gradient.Palette(), Colors, Opacities);
}

void TGradBuilder::LoadGradientFile(const QString& FileName)
{
    // Read first: a file that fails changes nothing.
    const TGradientFileValues values = ReadGradientFile(FileName);
    FControlsActive = false;
    ImageEnMGrad2->setUpdatesEnabled(false);
    TdtpColorStopList colors, opacities;
    GradientFileStops(values, colors, opacities);
    // Reset leaves just the two end markers for PutStops to fill in. It keeps the present end
    // colours, and the last of them remains when the file gives a single stop.
    if (!g.empty()) a.Reset(g.front().Color1, g.back().Color2);
    if (!ga.empty()) ba.Reset(ga.front().Color1, ga.back().Color2);
    a.PutStops(colors);
    ba.PutStops(opacities);
    // Reset has freed the marker that was current, so the first new colour marker takes its place.
    LastPoint = a.Point(0);
    ReCalcData();
    Reinit();
    ImageEnMGrad2->setUpdatesEnabled(true);
    FControlsActive = true;
}

// ---- handlers --------------------------------------------------------------------------------

void TGradBuilder::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, for instance when a minimized window is
    // restored; the thumbnails are then not read again.
    if (!Event->spontaneous()) FormShow();
}

// ReCalcData brings g and ga up to the markers before SetDirection rebuilds from them, so stops
// put on the strips before the dialog opened are kept. Without a loaded array the mode is 0, and a
// negative mode counts as 0.
void TGradBuilder::FormShow()
{
    FillGradientThumbnails(ImageEnMGrad2, FGradientDirs);
    FControlsActive = false;
    ReCalcData();
    SetDirection(CurrentArray.empty() ? 0 : std::max(CurrentArray.front().Mode1, 0));
}

void TGradBuilder::Panel2Click(int32_t X)
{
    NewPoint(X, clWhite);
    ReCalcData();
}

// Black stands for an opacity of 100, so a new marker starts fully opaque.
void TGradBuilder::sPanel2Click(int32_t X)
{
    NewPointAlpha(X, clBlack);
    ReCalcData();
}

void TGradBuilder::MarkerMouseDown(TGradStrip& Strip, TGradPoint* P, QPoint Global)
{
    if (!Strip.Holds(P)) return;
    inReposition = true;
    oldPos = Global;
    LastPoint = P;
    ShowCurrent();
}

void TGradBuilder::MarkerMouseMove(TGradStrip& Strip, TGradPoint* P, QPoint Global)
{
    // One move after a double click is dropped. oldPos stays as it is, so the move after that
    // makes up the distance.
    if (FAfterDoubleClick) {
        FAfterDoubleClick = false;
        return;
    }
    if (!Strip.Holds(P)) return;
    LastPoint = P;
    if (!TGradStrip::IsFixed(P) && inReposition) {
        setCursor(Qt::SizeHorCursor);
        // Clamped to the strip: the cursor keeps its distance to where the marker stopped.
        const int32_t before = P->Left;
        // If a drag of 20 can take the marker just 10 further, oldPos advances by 10 as well; the
        // mouse then has to come back the other 10 before the marker follows again.
        Strip.MoveTo(P, P->Left + Global.x() - oldPos.x());
        oldPos.setX(oldPos.x() + (P->Left - before));
        ReCalcData();
    }
    ShowCurrent();
}

void TGradBuilder::MarkerMouseUp()
{
    unsetCursor();
    inReposition = false;
}

// True tells the caller to run ReCalcData. When no colour is chosen the marker keeps the one it
// has.
bool TGradBuilder::ChangeMarkerColor()
{
    if (!a.Holds(LastPoint)) return false;
    TColor c = LastPoint->Color;
    if (!ChooseEffectColor(this, c)) return false;
    LastPoint->Color = ColorToRGB(c);
    return true;
}

void TGradBuilder::TemplatePanelDblClick(TGradPoint* P)
{
    if (!a.Holds(P)) return;
    FAfterDoubleClick = true;
    LastPoint = P;
    if (ChangeMarkerColor()) ReCalcData();
    ReCalcControl();
}

// popup returns at once and the chosen action runs later without being told a marker, so the
// clicked one must be current before the menu opens.
void TGradBuilder::PopupMenu1Popup(TGradPoint* P, QPoint Global)
{
    if (!a.Holds(P)) return;
    LastPoint = P;
    ReCalcControl();
    Delete1->setEnabled(!TGradStrip::IsFixed(LastPoint));
    PopupMenu1->popup(Global);
}

void TGradBuilder::Changecolor1Click()
{
    if (ChangeMarkerColor()) ReCalcData();
    ReCalcControl();
}

void TGradBuilder::Delete1Click()
{
    if (!a.Holds(LastPoint) || TGradStrip::IsFixed(LastPoint)) return;
    DeleteFromArray(LastPoint);
    ReCalcData();
}

// Returns early while ReCalcControl fills the button and while an opacity marker is current.
void TGradBuilder::scolorsel1Change()
{
    if (!FControlsActive || !a.Holds(LastPoint)) return;
    LastPoint->Color = ColorToRGB(scolorsel1->Color());
    ReCalcData();
}

// The location box is not written back after the move, so a number being typed stays as the user
// has it.
void TGradBuilder::slcolor1Change()
{
    if (!FControlsActive || !a.Holds(LastPoint) || TGradStrip::IsFixed(LastPoint)) return;
    a.SetLocation(LastPoint, slcolor1->value());
    ReCalcData();
}

void TGradBuilder::slopacity1Change()
{
    if (!FControlsActive || !ba.Holds(LastPoint) || TGradStrip::IsFixed(LastPoint)) return;
    ba.SetLocation(LastPoint, slopacity1->value());
    ReCalcData();
}

// The opacity is stored as a grey in Color, 100 as black and 0 as white, so both strips can use
// the same marker type and the same Segments.
void TGradBuilder::sopacity1Change()
{
    if (!FControlsActive || !ba.Holds(LastPoint)) return;
    LastPoint->Color = OpacityGrey(sopacity1->value());
    ReCalcData();
}

// Fixed markers need no check here, because the strip's Delete refuses them.
void TGradBuilder::sBitBtn1Click()
{
    if (!a.Holds(LastPoint)) return;
    DeleteFromArray(LastPoint);
    ReCalcData();
}

void TGradBuilder::sBitBtn2Click()
{
    if (!ba.Holds(LastPoint)) return;
    DeleteFromArrayAlpha(LastPoint);
    ReCalcData();
}

void TGradBuilder::sButton2Click()
{
    Reinit();
}

// Qt does not support exceptions that leave a signal handler, so a failure ends here in a report.
void TGradBuilder::ImageEnMGrad2ImageSelect(QListWidgetItem* Item)
{
    const QString file = GradientFileOfItem(Item);
    if (file.isEmpty()) return;
    try {
        LoadGradientFile(file);
    } catch (const std::exception& e) {
        Report(GradientReadFailure(file, e));
    }
}

// True means the key is used up; after false the view hands it on to the dialog.
bool TGradBuilder::StripKey(TGradStrip& Strip, int Key, Qt::KeyboardModifiers Modifiers)
{
    // When the current marker is on the other strip, this strip's first marker takes over, even
    // for a key that the switch does not use.
    if (!Strip.Holds(LastPoint)) {
        LastPoint = Strip.Point(0);
        ShowCurrent();
    }
    TGradPoint* p = LastPoint;
    if (!p) return false;
    // A snapshot from left to right, in which markers at one place keep their list order. It is
    // out of date once a marker is added or deleted.
    const std::vector<TGradPoint*> order = Strip.ByPosition();
    const auto at = std::find(order.begin(), order.end(), p);
    const int step = (Modifiers & Qt::ShiftModifier) ? 10 : 1;
    switch (Key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A fixed marker does not move, but the key still counts as used.
        if (TGradStrip::IsFixed(p)) return true;
        Strip.MoveTo(p, p->Left + (Key == Qt::Key_Left ? -step : step));
        ReCalcData();
        ShowCurrent();
        return true;
    case Qt::Key_PageUp:
        if (at != order.begin()) LastPoint = *(at - 1);
        ShowCurrent();
        return true;
    case Qt::Key_PageDown:
        if (at != order.end() && at + 1 != order.end()) LastPoint = *(at + 1);
        ShowCurrent();
        return true;
    case Qt::Key_Home:
        // Reset makes the two fixed markers first and Delete refuses them, so they stay at index 0
        // and 1 whatever else is added or removed.
        LastPoint = Strip.Point(0);
        ShowCurrent();
        return true;
    case Qt::Key_End:
        LastPoint = Strip.Point(1);
        ShowCurrent();
        return true;
    case Qt::Key_Insert: {
        // Between neighbours at 0 and 397 the new marker goes to 198. The rightmost marker has no
        // next one and is paired with itself, so the new marker lands on top of it.
        const TGradPoint* next = (at != order.end() && at + 1 != order.end()) ? *(at + 1) : p;
        const int32_t x = (p->X() + next->X()) / 2;
        const TColor c = p->Color;
        LastPoint = Strip.NewPoint(x, c);
        ReCalcData();
        ShowCurrent();
        return true;
    }
    case Qt::Key_Delete:
        if (&Strip == &a)
            DeleteFromArray(p);
        else
            DeleteFromArrayAlpha(p);
        ReCalcData();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // On the colour strip Enter opens the colour choice and must not reach the dialog, where
        // it would press OK.
        if (&Strip != &a) return false;
        if (ChangeMarkerColor()) ReCalcData();
        ReCalcControl();
        return true;
    default:
        return false;
    }
}

} // namespace plakora
