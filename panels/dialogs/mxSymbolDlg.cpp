/*
 * Shows a font's characters in a grid and hands the chosen one to a callback. Mouse and movement
 * keys end in TSymbolGrid::SelectCell, which stores the cell and tells the form, and the form
 * places its enlarged view there. The Insert button and double-clicks on the grid or the enlarged
 * view meet in btn_InsertClick, which reads the current cell. The grid caches its characters in
 * FChars, so they are right only once FontChanged has run for the font in use.
 */
#include "mxSymbolDlg.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>

#include <algorithm>

namespace plakora {

namespace {

// The pitch of the table's cells, grid line included.
constexpr int kCellWidth = 25;
constexpr int kCellHeight = 26;

// Windows-1252 at 0x80 .. 0x9F; 0 where the code page defines no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

int32_t SymbolCellCode(int32_t Col, int32_t Row)
{
    // Column 5 of row 1 gives 32 + 5 + 28 = 65, the letter A; the last cell, column 27 of row 7,
    // gives 255.
    return 32 + Col + SymbolColumns * Row;
}

char16_t Cp1252Character(int32_t Code)
{
    if (Code < 32 || Code > 255 || Code == 127) return 0;
    // Code 0x80 takes entry 0, U+20AC; code 0x81 takes entry 1, which is 0 and means no character.
    if (Code >= 0x80 && Code <= 0x9F) return kCp1252High[Code - 0x80];
    return char16_t(Code);
}

QChar SymbolCharacter(int32_t Code, const QFont& Font)
{
    const char16_t c = Cp1252Character(Code);
    const QRawFont raw = QRawFont::fromFont(Font);
    if (raw.isValid()) {
        // A Windows symbol font maps its codes into the private area at U+F000.
        const char32_t symbol = char32_t(0xF000 + Code);
        // The code page character wins when the font has it. If a symbol font lacks U+0041, code
        // 65 falls through to U+F041. A code without a code page character, such as 127, can also
        // get a glyph this way.
        if (Code >= 32 && Code <= 255 && (c == 0 || !raw.supportsCharacter(char32_t(c))) &&
            raw.supportsCharacter(symbol))
            return QChar(char16_t(symbol));
    }
    return QChar(c);
}

// ---- the table ------------------------------------------------------------------------------

TSymbolGrid::TSymbolGrid(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("DrawGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // The last vertical grid line is at x = 700, which leaves four pixels to its right; CellAt
    // counts them as outside.
    setFixedSize(SymbolColumns * kCellWidth + 5, SymbolRows * kCellHeight + 1);
    FontChanged();
}

QRect TSymbolGrid::CellRect(int32_t Col, int32_t Row) const
{
    return QRect(1 + Col * kCellWidth, 1 + Row * kCellHeight, kCellWidth - 1, kCellHeight - 1);
}

bool TSymbolGrid::CellAt(QPoint P, int32_t& Col, int32_t& Row) const
{
    // Needed because integer division rounds towards zero: x = 0 would give -1 / 25 = 0 and pass
    // as column 0. A point on an inner line belongs to the cell before it, as x = 25 gives 24 / 25
    // = 0.
    if (P.x() < 1 || P.y() < 1) return false;
    Col = (P.x() - 1) / kCellWidth;
    Row = (P.y() - 1) / kCellHeight;
    return Col < SymbolColumns && Row < SymbolRows;
}

void TSymbolGrid::SelectCell(int32_t Col, int32_t Row)
{
    FCol = std::clamp(Col, 0, SymbolColumns - 1);
    FRow = std::clamp(Row, 0, SymbolRows - 1);
    update();
    // The cell is stored before the call, because the form's handler reads it back through
    // CurrentCharacter.
    if (OnSelectCell) OnSelectCell(FCol, FRow);
}

QChar TSymbolGrid::CurrentCharacter() const
{
    return FChars[FCol + SymbolColumns * FRow];
}

void TSymbolGrid::FontChanged()
{
    for (int32_t r = 0; r < SymbolRows; ++r)
        for (int32_t c = 0; c < SymbolColumns; ++c)
            FChars[c + SymbolColumns * r] = SymbolCharacter(SymbolCellCode(c, r), font());
    update();
}

void TSymbolGrid::changeEvent(QEvent* e)
{
    // A changed font arrives here by itself, so code that calls setFont need not call FontChanged.
    if (e->type() == QEvent::FontChange) FontChanged();
    QWidget::changeEvent(e);
}

void TSymbolGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().color(QPalette::Mid));
    const int w = SymbolColumns * kCellWidth, h = SymbolRows * kCellHeight;
    for (int c = 0; c <= SymbolColumns; ++c)
        p.drawLine(c * kCellWidth, 0, c * kCellWidth, h);
    for (int r = 0; r <= SymbolRows; ++r)
        p.drawLine(0, r * kCellHeight, w, r * kCellHeight);
    const QFontMetrics fm(font());
    p.setFont(font());
    for (int32_t r = 0; r < SymbolRows; ++r) {
        for (int32_t c = 0; c < SymbolColumns; ++c) {
            const QRect cell = CellRect(c, r);
            const bool current = c == FCol && r == FRow;
            if (current) p.fillRect(cell, palette().highlight());
            const QChar ch = FChars[c + SymbolColumns * r];
            // Tested after the highlight is filled, so the selection stays visible on a cell
            // without a character.
            if (ch.isNull()) continue;
            const QString s(ch);
            p.setPen(current ? palette().color(QPalette::HighlightedText)
                             : palette().color(QPalette::Text));
            p.save();
            // Keeps a wide glyph out of the neighbouring cells; the restore below lifts the clip
            // before the next cell.
            p.setClipRect(cell);
            const int x = cell.left() + cell.width() / 2 - fm.horizontalAdvance(s) / 2;
            p.drawText(x, cell.top() + 2 + fm.ascent(), s);
            p.restore();
        }
    }
}

void TSymbolGrid::mousePressEvent(QMouseEvent* e)
{
    int32_t c = 0, r = 0;
    if (e->button() == Qt::LeftButton && CellAt(e->position().toPoint(), c, r)) SelectCell(c, r);
    setFocus();
}

void TSymbolGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    int32_t c = 0, r = 0;
    if (e->button() != Qt::LeftButton || !CellAt(e->position().toPoint(), c, r)) return;
    // Qt delivers the second press of a double-click as this event, not as mousePressEvent. If the
    // pointer is on another cell by then, that cell must become current first, since OnDblClick
    // acts on the current cell.
    if (c != FCol || r != FRow) SelectCell(c, r);
    if (OnDblClick) OnDblClick();
}

void TSymbolGrid::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
        // SelectCell clamps, so a step past an edge stays on the edge cell and does not wrap into
        // the next row.
        SelectCell(FCol - 1, FRow);
        break;
    case Qt::Key_Right:
        SelectCell(FCol + 1, FRow);
        break;
    case Qt::Key_Up:
        SelectCell(FCol, FRow - 1);
        break;
    case Qt::Key_Down:
        SelectCell(FCol, FRow + 1);
        break;
    case Qt::Key_Home:
        SelectCell(0, FRow);
        break;
    case Qt::Key_End:
        SelectCell(SymbolColumns - 1, FRow);
        break;
    default:
        // QWidget leaves the key unhandled, so it goes on to the dialog, where Enter presses the
        // default button.
        QWidget::keyPressEvent(e);
    }
}

void TSymbolGrid::keyReleaseEvent(QKeyEvent* e)
{
    // A held key can send repeated releases; the handler gets just the real one.
    if (OnKeyUp && !e->isAutoRepeat()) OnKeyUp(e->key());
    QWidget::keyReleaseEvent(e);
}

// ---- the form -------------------------------------------------------------------------------

Tfrm_Symbols::Tfrm_Symbols(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frm_Symbols"));
    setWindowTitle(QStringLiteral("Insert symbol"));
    setFixedSize(720, 253);
    DrawGrid = new TSymbolGrid(this);
    DrawGrid->move(8, 8);
    Panel = new QLabel(QStringLiteral("S"), this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFixedSize(85, 85);
    Panel->setAlignment(Qt::AlignCenter);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel->setAutoFillBackground(true);
    Panel->hide();
    // The label covers the selected cell while it shows, so a double-click there reaches the label
    // and not the table; eventFilter turns it into an insertion.
    Panel->installEventFilter(this);
    btn_Insert = new QPushButton(QStringLiteral("&Insert"), this);
    btn_Insert->setObjectName(QStringLiteral("btn_Insert"));
    btn_Insert->setDefault(true);
    btn_Insert->setGeometry(556, 223, 75, 25);
    btn_Cancel = new QPushButton(QStringLiteral("OK"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setGeometry(637, 223, 75, 25);
    connect(btn_Insert, &QPushButton::clicked, this, [this] { btn_InsertClick(); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    DrawGrid->OnSelectCell = [this](int32_t c, int32_t r) { DrawGridSelectCell(c, r); };
    DrawGrid->OnDblClick = [this] { btn_InsertClick(); };
    DrawGrid->OnKeyUp = [this](int Key) { DrawGridKeyUp(Key); };
    FCanZoom = true;
}

void Tfrm_Symbols::DrawGridSelectCell(int32_t Col, int32_t Row)
{
    Panel->setVisible(FCanZoom);
    QFont f = Panel->font();
    // Only the family follows the table; the size is fixed at 48 pixels, whatever size the table
    // uses.
    f.setFamily(DrawGrid->font().family());
    f.setPixelSize(48);
    Panel->setFont(f);
    // Over the cell, moved left and up so that it stays within the table.
    const QRect grid = DrawGrid->geometry();
    // CellRect is in the table's coordinates, while the label is placed in the form's. For column
    // 27 the cell starts at 8 + 676 = 684, and 684 + 85 passes the table's end at 713, so x
    // becomes 628. For row 7, y goes from 191 back to 132 in the same way.
    const QRect cell = DrawGrid->CellRect(Col, Row).translated(grid.topLeft());
    int x = cell.left();
    if (x + Panel->width() > grid.right() + 1) x = grid.right() + 1 - Panel->width();
    int y = cell.top();
    if (y + Panel->height() > grid.bottom() + 1) y = grid.bottom() + 1 - Panel->height();
    Panel->move(x, y);
    Panel->raise();
    const QChar c = DrawGrid->CurrentCharacter();
    Panel->setText(c.isNull() ? QString() : QString(c));
}

void Tfrm_Symbols::DrawGridKeyUp(int Key)
{
    if (Key == Qt::Key_Escape) Panel->hide();
}

void Tfrm_Symbols::btn_InsertClick()
{
    // The font is reported with the character, because a private-area code from a symbol font has
    // no fixed meaning in another font.
    const QChar c = DrawGrid->CurrentCharacter();
    // A code that stands for no character inserts nothing.
    if (OnInsertSymbol && !c.isNull()) OnInsertSymbol(this, DrawGrid->font(), c);
}

bool Tfrm_Symbols::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == Panel && e->type() == QEvent::MouseButtonDblClick) {
        btn_InsertClick();
        return true;
    }
    return QDialog::eventFilter(Watched, e);
}

// ---- the component --------------------------------------------------------------------------

TmxSymbolDlg::TmxSymbolDlg() : frm_Symbols(std::make_unique<Tfrm_Symbols>())
{
    UpdatePanelStyle();
}

TmxSymbolDlg::~TmxSymbolDlg() = default;

void TmxSymbolDlg::Execute()
{
    frm_Symbols->exec();
}

bool TmxSymbolDlg::Zoom() const
{
    return frm_Symbols->CanZoom();
}

void TmxSymbolDlg::SetZoom(bool Value)
{
    frm_Symbols->SetCanZoom(Value);
}

QColor TmxSymbolDlg::PanelColor() const
{
    return FPanelColor;
}

void TmxSymbolDlg::SetPanelColor(const QColor& Value)
{
    FPanelColor = Value;
    UpdatePanelStyle();
}

QColor TmxSymbolDlg::PanelFontColor() const
{
    return FPanelFontColor;
}

void TmxSymbolDlg::SetPanelFontColor(const QColor& Value)
{
    FPanelFontColor = Value;
    UpdatePanelStyle();
}

void TmxSymbolDlg::UpdatePanelStyle()
{
    // Starting from the label's own palette keeps its other colours. The Window colour shows
    // because the form turned on autoFillBackground for the label.
    QPalette pal = frm_Symbols->Panel->palette();
    pal.setColor(QPalette::Window, FPanelColor);
    pal.setColor(QPalette::WindowText, FPanelFontColor);
    frm_Symbols->Panel->setPalette(pal);
}

QFont TmxSymbolDlg::Font() const
{
    return frm_Symbols->DrawGrid->font();
}

void TmxSymbolDlg::SetFont(const QFont& Value)
{
    // A changed font makes the table recompute its characters through changeEvent; the enlarged
    // view takes the family at the next selection.
    frm_Symbols->DrawGrid->setFont(Value);
}

void TmxSymbolDlg::SetFontName(const QString& Name)
{
    // Works on a copy of the current font, so size and style stay as they are.
    QFont f = frm_Symbols->DrawGrid->font();
    if (f.family() == Name) return;
    f.setFamily(Name);
    frm_Symbols->DrawGrid->setFont(f);
}

QString TmxSymbolDlg::Caption() const
{
    return frm_Symbols->windowTitle();
}

void TmxSymbolDlg::SetCaption(const QString& Value)
{
    frm_Symbols->setWindowTitle(Value);
}

QString TmxSymbolDlg::btnInsert() const
{
    return frm_Symbols->btn_Insert->text();
}

void TmxSymbolDlg::SetbtnInsert(const QString& Value)
{
    frm_Symbols->btn_Insert->setText(Value);
}

QString TmxSymbolDlg::btnCancel() const
{
    return frm_Symbols->btn_Cancel->text();
}

void TmxSymbolDlg::SetbtnCancel(const QString& Value)
{
    frm_Symbols->btn_Cancel->setText(Value);
}

QString TmxSymbolDlg::Version() const
{
    // The high part is the major number and the low byte the minor one: 256 gives 1 and 0, so
    // "1.0".
    return QStringLiteral("%1.%2").arg(FVersion >> 8).arg(FVersion & 0xFF);
}

void TmxSymbolDlg::SetOnInsertSymbol(TmxInsertSymbolEvent Value)
{
    frm_Symbols->OnInsertSymbol = std::move(Value);
}

} // namespace plakora
