// The screen colour picker form: a borderless, stay-on-top window over the whole desktop with
// an eyedropper cursor. On its own it reads the pixel under the pointer from the screen and
// ends with a left release (the colour) or Escape, a right release or a key with Alt or Ctrl
// (clNone). The colour panel and the colour dialog show it over a frozen capture and put their
// own handlers in place of the built-in ones.
#pragma once

#include "platform/gfx/Color32.h"

#include <QWidget>

#include <functional>

class QEventLoop;

namespace plakora {

// The eyedropper cursor (32 x 32, hot spot 8, 23), drawn by the program.
QCursor PickerCursor();

class TScreenForm : public QWidget
{
public:
    explicit TScreenForm(QWidget* Parent = nullptr);
    ~TScreenForm() override;

    // The colour under the pointer or the one chosen; clNone when nothing is chosen.
    TColor SelectedColor = clNone;
    QString FHintFormat;

    std::function<void(TScreenForm* Sender)> OnSelColorChange;
    std::function<void(TScreenForm* Sender, int Key, Qt::KeyboardModifiers Shift)>
        OnScreenKeyDown;

    // Set, these replace the form's own paint, mouse and key handling; points are desktop
    // coordinates.
    std::function<void(TScreenForm* Sender, QPainter& Painter)> OnPaint;
    std::function<void(TScreenForm* Sender, QPoint Global)> OnMouseMove;
    std::function<void(TScreenForm* Sender, Qt::MouseButton Button, QPoint Global)> OnMouseDown;
    std::function<void(TScreenForm* Sender, Qt::MouseButton Button, QPoint Global)> OnMouseUp;
    std::function<void(TScreenForm* Sender, int Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

    // Where the form reads a pixel; the live screen unless replaced.
    std::function<TColor(QPoint Global)> PixelSource;

    // Places the form over the whole desktop (every screen).
    void CoverDesktop();
    // Covers the desktop and waits until the form is closed.
    void ShowModal();
    void EndSelection(QPoint Global, bool Ok);
    // The form being shown modally, if any (tests drive it).
    static TScreenForm* Active();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    TColor LivePixel(QPoint Global) const;
    QEventLoop* FLoop = nullptr;
};

} // namespace plakora
