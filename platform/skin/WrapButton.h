// A radio button and a check box whose caption breaks into lines where the room is narrower
// than the caption: a long caption (or its translation) then makes its control taller, never
// wider than the panel it sits in.
#pragma once

#include <QCheckBox>
#include <QRadioButton>

namespace plakora {

class TWrapRadioButton : public QRadioButton
{
public:
    explicit TWrapRadioButton(const QString& Text, QWidget* Parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& Pos) const override { return rect().contains(Pos); }
};

class TWrapCheckBox : public QCheckBox
{
public:
    explicit TWrapCheckBox(const QString& Text, QWidget* Parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& Pos) const override { return rect().contains(Pos); }
};

} // namespace plakora
