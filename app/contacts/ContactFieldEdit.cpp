#include "ContactFieldEdit.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>

namespace plakora {

namespace {

const QString& BreakMark()
{
    static const QString mark = QStringLiteral(" \u21B5 ");
    return mark;
}

} // namespace

QString TContactFieldEdit::RestText(const QString& Value)
{
    QString text = Value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n').join(BreakMark());
}

TContactFieldEdit::TContactFieldEdit(QWidget* Parent) : QPlainTextEdit(Parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (FSetting) return;
        FChanged = true;
        // A line typed or taken away while open: the edit follows its lines.
        if (FOpen) Open();
    });
}

void TContactFieldEdit::setText(const QString& Text)
{
    FSetting = true;
    FValue = Text;
    setPlainText(Text);
    FChanged = false;
    FSetting = false;
    if (FOpen) Open();
    viewport()->update();
}

QString TContactFieldEdit::text() const
{
    // The value as it came until the user changes it (a "\r\n" break stays as it was).
    return FChanged ? toPlainText() : FValue;
}

int TContactFieldEdit::LineCount() const
{
    return document()->blockCount();
}

void TContactFieldEdit::SetRowGeometry(const QRect& Row)
{
    FRow = Row;
    if (FOpen)
        Open();
    else
        setGeometry(FRow);
}

void TContactFieldEdit::Open()
{
    FOpen = true;
    const int frame = 2 * frameWidth();
    const int margin = 2 * int(document()->documentMargin());
    const int lines = std::max(1, LineCount());
    int height = lines * fontMetrics().lineSpacing() + frame + margin + 2;
    // As far as the parent reaches below the row.
    if (QWidget* p = parentWidget()) height = std::min(height, p->height() - FRow.top());
    height = std::max(height, FRow.height());
    setVerticalScrollBarPolicy(height < lines * fontMetrics().lineSpacing() + frame + margin
                                   ? Qt::ScrollBarAsNeeded
                                   : Qt::ScrollBarAlwaysOff);
    setGeometry(FRow.x(), FRow.y(), FRow.width(), height);
    raise();
    viewport()->update();
}

void TContactFieldEdit::Close()
{
    FOpen = false;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGeometry(FRow);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TContactFieldEdit::Finish()
{
    if (!FChanged) return;
    FValue = toPlainText();
    if (OnEditingFinished) OnEditingFinished();
    FChanged = false;
}

void TContactFieldEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (e->modifiers() & Qt::ShiftModifier) {
            textCursor().insertText(QStringLiteral("\n"));
        } else {
            Finish();
        }
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TContactFieldEdit::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    Open();
}

void TContactFieldEdit::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    Finish();
    Close();
}

void TContactFieldEdit::wheelEvent(QWheelEvent* e)
{
    if (FOpen)
        QPlainTextEdit::wheelEvent(e);
    else
        e->ignore();
}

void TContactFieldEdit::paintEvent(QPaintEvent* e)
{
    if (FOpen || LineCount() <= 1) {
        QPlainTextEdit::paintEvent(e);
        return;
    }
    // At rest a value of several lines shows them all in the row, the breaks marked.
    QPainter p(viewport());
    const QRect r = viewport()->rect();
    p.fillRect(
        r, palette().brush(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
    const QTextBlock first = document()->firstBlock();
    const QRectF line = blockBoundingGeometry(first).translated(contentOffset());
    const QRect textRect(r.left() + int(document()->documentMargin()) + 1, int(line.top()),
                         r.width() - 2 * int(document()->documentMargin()) - 2, int(line.height()));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setFont(font());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(RestText(toPlainText()), Qt::ElideRight, textRect.width()));
}

} // namespace plakora
