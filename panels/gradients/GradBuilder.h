// The gradient builder: a modal dialog in which the user edits a gradient as two strips of
// stop markers, colours below and opacities above a 400 x 50 preview over a chessboard, with
// the current marker's colour, location and opacity in the stop controls, and the thumbnails
// of the gradient files, a click on which takes over that file's stops. The markers and their
// segment lists are TGradStrip models; the strips only draw them and forward input.
//
// Caller protocol: PutStops with the gradient's two stop lists, ShowModal (exec), and on
// "OK" (result 1) ReadStops.
#pragma once

#include "GradStrip.h"
#include "GradientPaint.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QStringList>

#include <functional>

class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSpinBox;

namespace plakora {

class TdtpColorStopList;
class TEffectColorButton;
class TGradBuilder;
struct TGradientFileValues;

// The stops the builder takes from a gradient file, so that it shows what the file's
// thumbnail shows: a file of stops that runs from its first stop to its last gives its stops
// as they are; any other (two colours, a preset, a stored palette, a fill method that runs
// back) gives the stops of the palette a gradient effect builds from the file.
void GradientFileStops(const TGradientFileValues& Values, TdtpColorStopList& Colors,
                       TdtpColorStopList& Opacities);

// A strip of markers on the screen; all it knows of the builder is the model it draws.
class TGradStripView : public QWidget
{
public:
    TGradStripView(TGradBuilder& Builder, TGradStrip& Strip, QWidget* Parent);
    TGradStrip& Strip() const { return FStrip; }
    // The strip position (0 .. 397) under a strip coordinate: the markers sit under the
    // preview's columns.
    static int32_t StripXOf(int32_t WidgetX);
    static constexpr int32_t PreviewOffset = 8;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TGradBuilder& FBuilder;
    TGradStrip& FStrip;
    TGradPoint* FPressed = nullptr;
    bool FPressedEmpty = false;
};

// The preview: the gradient's colours with its opacity over a chessboard.
class TGradPreview : public QWidget
{
public:
    explicit TGradPreview(QWidget* Parent);
    void SetImage(const QImage& Image);
    const QImage& Image() const { return FImage; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FImage;
};

class TGradBuilder : public QDialog
{
public:
    explicit TGradBuilder(QWidget* Parent = nullptr);
    ~TGradBuilder() override;

    // The colour markers (a[0] the fixed first one) and the opacity markers, the segments
    // they make, and the current marker of either strip.
    TGradStrip a{false};
    TGradStrip ba{true};
    TsGradArray g;
    TsGradArray ga;
    TGradPoint* LastPoint = nullptr;
    TsGradArray CurrentArray;
    bool inReposition = false;
    QPoint oldPos;

    // The segments as text (GradArrayText of the colour segments).
    QString AsString() const { return GradArrayText(g); }
    // Takes the segments of an array of two or more and shows them in its mode.
    void LoadFromArray(const TsGradArray& NewArray);
    // Rebuilds both segment lists from the markers and repaints the preview.
    void ReCalcData();
    // Show the current colour (opacity) marker in the stop controls.
    void ReCalcControl();
    void ReCalcControlAlpha();
    TGradPoint* NewPoint(int32_t X, TColor Color);
    TGradPoint* NewPointAlpha(int32_t X, TColor Color);
    void DeleteFromArray(TGradPoint* P);
    void DeleteFromArrayAlpha(TGradPoint* P);
    // Makes the markers of both strips anew from the segments.
    void Reinit();
    // Always 1; 0 or 1 written shows the segments in that mode.
    int32_t Direction() const { return 1; }
    void SetDirection(int32_t Value);

    // Puts a gradient's colour and opacity stops on the strips, the first colour marker
    // current (the caller protocol's first steps).
    void PutStops(const TdtpColorStopList& Colors, const TdtpColorStopList& Opacities);
    // The stops the strips make now.
    void ReadStops(TdtpColorStopList& Colors, TdtpColorStopList& Opacities) const;
    // Takes over the gradient of a file as stops (GradientFileStops); raises the reader's
    // error, changing nothing, when the file does not read.
    void LoadGradientFile(const QString& FileName);
    // The folders whose gradient files the thumbnails show, the program's first.
    void SetGradientDirs(const QStringList& Dirs) { FGradientDirs = Dirs; }
    // Where a gradient file that fails to read is reported; a message box without it.
    std::function<void(const QString&)> OnError;

    // The current marker's strip, or null.
    TGradStrip* CurrentStrip();
    bool ControlsActive() const { return FControlsActive; }

    // Handlers.
    void FormShow();
    void Panel2Click(int32_t X);
    void sPanel2Click(int32_t X);
    void MarkerMouseDown(TGradStrip& Strip, TGradPoint* P, QPoint Global);
    void MarkerMouseMove(TGradStrip& Strip, TGradPoint* P, QPoint Global);
    void MarkerMouseUp();
    void TemplatePanelDblClick(TGradPoint* P);
    void PopupMenu1Popup(TGradPoint* P, QPoint Global);
    void Changecolor1Click();
    void Delete1Click();
    void scolorsel1Change();
    void slcolor1Change();
    void slopacity1Change();
    void sopacity1Change();
    void sBitBtn1Click();
    void sBitBtn2Click();
    void sButton2Click();
    void ImageEnMGrad2ImageSelect(QListWidgetItem* Item);
    // The keys of a strip: arrows move the current marker (Shift by ten), Page Up and Down
    // choose the marker to the left or right, Home and End the fixed ones, Insert adds one
    // half way to the next, Delete removes it, Enter changes a colour marker's colour.
    bool StripKey(TGradStrip& Strip, int Key, Qt::KeyboardModifiers Modifiers);

    TGradStripView* sPanel2 = nullptr;
    TGradPreview* ImageEnView1 = nullptr;
    TGradStripView* Panel2 = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    TEffectColorButton* scolorsel1 = nullptr;
    QSpinBox* slcolor1 = nullptr;
    QSpinBox* slopacity1 = nullptr;
    QSpinBox* sopacity1 = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Changecolor1 = nullptr;
    QAction* Delete1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;
    QListWidget* ImageEnMGrad2 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // Asks for the current colour marker's colour; true when it changed.
    bool ChangeMarkerColor();
    void ShowCurrent();
    void Report(const QString& Message);
    void Repaint();

    bool FControlsActive = false;
    bool FAfterDoubleClick = false;
    QStringList FGradientDirs;
};

} // namespace plakora
