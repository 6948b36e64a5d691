// A data edit of the contact panel: one row high like a line edit, but a value with line
// breaks keeps them and shows them. At rest the edit shows every line of its value side by side
// in its row, each break drawn as a break mark ("↵"), so nothing is hidden and no break passes
// for a blank. While it has the focus it opens downward over the rows below it, as far as its
// parent reaches, and shows its lines one under the other as a multi-line edit; it closes to its
// row when the focus leaves. Return and Enter end the edit; Shift+Return types a line break.
// The panel lays it out by its row (SetRowGeometry), never by its open size.
#pragma once

#include <QPlainTextEdit>
#include <QRect>

#include <functional>

namespace plakora {

class TContactFieldEdit : public QPlainTextEdit
{
public:
    explicit TContactFieldEdit(QWidget* Parent = nullptr);

    // The value: as it was set until the user changes it.
    QString text() const;
    // Replaces the value without taking it as the user's edit (no OnEditingFinished).
    void setText(const QString& Text);

    // The edit's row in its parent; the edit takes it whenever it is closed.
    void SetRowGeometry(const QRect& Row);
    const QRect& RowGeometry() const { return FRow; }
    // Lines the value has.
    int LineCount() const;
    // Whether it is open over the rows below.
    bool IsOpen() const { return FOpen; }

    // The text at rest: the lines joined by the break mark.
    static QString RestText(const QString& Value);

    // The user ended an edit: Return or Enter, or the focus left after a change.
    std::function<void()> OnEditingFinished;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // At rest the row shows all it holds: the wheel scrolls nothing.
    void wheelEvent(QWheelEvent* e) override;

private:
    void Open();
    void Close();
    void Finish();

    QRect FRow;
    QString FValue;
    bool FOpen = false;
    bool FChanged = false;
    bool FSetting = false;
};

} // namespace plakora
