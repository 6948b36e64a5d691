// The symbol dialog: a 28 x 8 table of the character codes 32 to 255 of a font, from which
// the user inserts characters one by one into a text; the dialog stays open until closed.
// TmxSymbolDlg is what a frame holds: it owns the dialog form (Tfrm_Symbols) for its whole
// life, so the chosen cell and the font carry over from one showing to the next. It knows
// nothing of shapes: each insertion is reported through OnInsertSymbol.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace plakora {

class Tfrm_Symbols;

// Raised once per inserted character, with the dialog form and the table's font.
using TmxInsertSymbolEvent =
    std::function<void(Tfrm_Symbols* Sender, const QFont& Font, QChar Chr)>;

// The table's shape: column c (0 .. 27) of row r (0 .. 7) holds code 32 + c + 28 r.
inline constexpr int32_t SymbolColumns = 28;
inline constexpr int32_t SymbolRows = 8;
int32_t SymbolCellCode(int32_t Col, int32_t Row);

// The character a code of the table stands for in a font: codes 128 to 159 are the
// Windows-1252 characters (the euro sign, quotes, dashes, ...), the others the Latin-1 ones;
// 127 and the codes Windows-1252 leaves undefined stand for none (a null character). A
// symbol font whose glyphs sit at U+F020 .. U+F0FF (a Windows symbol font) gets those.
char16_t Cp1252Character(int32_t Code);
QChar SymbolCharacter(int32_t Code, const QFont& Font);

// The owner-drawn table.
class TSymbolGrid : public QWidget
{
public:
    explicit TSymbolGrid(QWidget* Parent = nullptr);

    int32_t Col() const { return FCol; }
    int32_t Row() const { return FRow; }
    // Selects a cell (clamped into the table) and raises OnSelectCell.
    void SelectCell(int32_t Col, int32_t Row);
    QRect CellRect(int32_t Col, int32_t Row) const;
    // The cell under a point of the widget, or false.
    bool CellAt(QPoint P, int32_t& Col, int32_t& Row) const;
    // The character of the current cell in the table's font.
    QChar CurrentCharacter() const;
    // Recomputes the characters after the font changed.
    void FontChanged();

    std::function<void(int32_t Col, int32_t Row)> OnSelectCell;
    std::function<void()> OnDblClick;
    std::function<void(int Key)> OnKeyUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QChar FChars[SymbolColumns * SymbolRows] = {};
    int32_t FCol = 0;
    int32_t FRow = 0;
};

class Tfrm_Symbols : public QDialog
{
public:
    explicit Tfrm_Symbols(QWidget* Parent = nullptr);

    bool CanZoom() const { return FCanZoom; }
    void SetCanZoom(bool Value) { FCanZoom = Value; }
    TmxInsertSymbolEvent OnInsertSymbol;

    // Handlers.
    void DrawGridSelectCell(int32_t Col, int32_t Row);
    void DrawGridKeyUp(int Key);
    // Insert, a double-click on the table or on the zoom panel: reports the current cell's
    // character; the form stays open.
    void btn_InsertClick();

    TSymbolGrid* DrawGrid = nullptr;
    QLabel* Panel = nullptr;
    QPushButton* btn_Insert = nullptr;
    QPushButton* btn_Cancel = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    bool FCanZoom = false;
};

class TmxSymbolDlg
{
public:
    TmxSymbolDlg();
    ~TmxSymbolDlg();
    TmxSymbolDlg(const TmxSymbolDlg&) = delete;
    TmxSymbolDlg& operator=(const TmxSymbolDlg&) = delete;

    // Shows the form modally; returns when it closes.
    void Execute();
    Tfrm_Symbols* Form() const { return frm_Symbols.get(); }

    bool Flat() const { return true; }
    bool Zoom() const;
    void SetZoom(bool Value);
    QColor PanelColor() const;
    void SetPanelColor(const QColor& Value);
    QColor PanelFontColor() const;
    void SetPanelFontColor(const QColor& Value);
    QFont Font() const;
    void SetFont(const QFont& Value);
    // The table's font family only.
    void SetFontName(const QString& Name);
    QString Caption() const;
    void SetCaption(const QString& Value);
    QString btnInsert() const;
    void SetbtnInsert(const QString& Value);
    QString btnCancel() const;
    void SetbtnCancel(const QString& Value);
    QString Version() const;
    void SetOnInsertSymbol(TmxInsertSymbolEvent Value);

private:
    void UpdatePanelStyle();

    std::unique_ptr<Tfrm_Symbols> frm_Symbols;
    int32_t FVersion = 256;
    QColor FPanelColor = QColor(0, 0, 128);
    QColor FPanelFontColor = Qt::white;
};

} // namespace plakora
