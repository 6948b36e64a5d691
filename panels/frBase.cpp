#include "frBase.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShape.h"
#include "platform/core/FlagScope.h"
#include "platform/skin/PageWheel.h"
#include "platform/skin/SkinStyle.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace plakora {

TfrBase::TfrBase(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frBase"));
    // Each frame is a section of the language files of its own (named after the frame).
    setProperty("lngSection", QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setFixedHeight(kTitleHeight);
    lblTitle = new QLabel(pnlTitle);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->move(8, 3);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    lblTitle->setFont(font);
    lblTitle->setTextFormat(Qt::PlainText);
    ShowTitleColor();
    layout->addWidget(pnlTitle);
    sPanel1 = new QScrollArea(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFrameShape(QFrame::NoFrame);
    sPanel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A frame taller than its place shows its scroll bar, in a window of any height: the
    // wheel alone is no way to find the controls below.
    sPanel1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sPanel1->setWidgetResizable(true);
    FContent = new QWidget(sPanel1);
    FContent->setObjectName(QStringLiteral("sPanel1Content"));
    sPanel1->setWidget(FContent);
    sPanel1->installEventFilter(this);
    pnlTitle->installEventFilter(this);
    lblTitle->installEventFilter(this);
    layout->addWidget(sPanel1, 1);
}

TfrBase::~TfrBase()
{
    // The controls go after the frame's own parts: a control that loses the focus then (an
    // edit that reports its editing finished) must not reach a handler of a part already gone.
    for (QObject* o : findChildren<QObject*>()) {
        o->disconnect(this);
        o->removeEventFilter(this);
    }
}

TfrHost* TfrBase::Host() const
{
    if (FHost) return FHost;
    return dynamic_cast<TfrHost*>(window());
}

TfrDisplayUnit TfrBase::DisplayUnit() const
{
    TfrDisplayUnit u = Host() ? Host()->FrameDisplayUnit() : TfrDisplayUnit();
    // A unit that could not show a length is taken as millimetres.
    if (!(u.Factor > 0) || !std::isfinite(u.Factor)) u.Factor = 1;
    u.Decimals = std::clamp(u.Decimals, 0, 6);
    if (!(u.Increment > 0) || !std::isfinite(u.Increment)) u.Increment = 1;
    return u;
}

void TfrBase::SetDocument(TdtpDocument* Value)
{
    FDocument = Value;
    FShapes.clear();
    if (FDocument) {
        const int32_t n = FDocument->ShapeCount();
        for (int32_t i = 0; i < n; ++i)
            if (TdtpShape* s = FDocument->Shapes(i); s && s->Selected()) FShapes.push_back(s);
        const TdtpShape* focused = FDocument->FocusedShape();
        for (size_t a = 1; a < FShapes.size(); ++a) {
            if (FShapes[a] == focused) {
                std::swap(FShapes[0], FShapes[a]);
                break;
            }
        }
    }
    // Cleared again also when the load raises.
    const TFlagScope updating(FIsUpdating);
    UpdateControls();
}

TdtpShape* TfrBase::GetShape(int32_t Index) const
{
    return Index >= 0 && Index < ShapeCount() ? FShapes[size_t(Index)] : nullptr;
}

void TfrBase::BeginShapeChange()
{
    if (FIsUpdating || FShapes.empty() || !FDocument) return;
    FDocument->BeginUndo();
    FDocument->BeginUpdate();
    ++FChangeNest;
}

void TfrBase::EndShapeChange()
{
    if (FChangeNest == 0 || !FDocument) return;
    --FChangeNest;
    // The outermost close lets the document's change events go, which reload this frame.
    FDocument->EndUndo();
    FDocument->EndUpdate();
}

TShapeChangeScope::~TShapeChangeScope()
{
    try {
        FFrame.EndShapeChange();
    } catch (...) {
    }
}

void TfrBase::ShowTitleColor()
{
    // The title's dark grey (4276545) where it reads on the skin's window colour, else the
    // skin's own text colour: a dark skin would show it grey on grey.
    QPalette p = lblTitle->palette();
    p.setColor(QPalette::WindowText,
               ReadableTextColor(QColor(0x41, 0x41, 0x41), palette().color(QPalette::Window),
                                 palette().color(QPalette::WindowText)));
    lblTitle->setPalette(p);
}

void TfrBase::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange && lblTitle) ShowTitleColor();
}

bool TfrBase::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == sPanel1 && e->type() == QEvent::Resize) sPanel1Resize();
    if ((Watched == pnlTitle || Watched == lblTitle) && e->type() == QEvent::Resize) PlaceTitle();
    // The frame's controls are all there once it shows: the wheel scrolls the frame over them.
    if (Watched == sPanel1 && e->type() == QEvent::Show) GuardPageWheel(sPanel1);
    return QWidget::eventFilter(Watched, e);
}

void TfrBase::PlaceTitle()
{
    // 8 pixels in; a title too long for that starts further left, down to 2 pixels.
    const int x = std::clamp(pnlTitle->width() - lblTitle->width(), 2, 8);
    if (lblTitle->x() != x) lblTitle->move(x, lblTitle->y());
}

void TfrBase::sPanel1Resize()
{
    if (dntch) return;
    TfrHost* host = Host();
    QWidget* left = host ? host->FrameLeftPanel() : nullptr;
    if (!left) return;
    const int32_t height = host->FrameWindowHeight();
    const TFlagScope guard(dntch);
    // A short window is likelier to need the scroll bar: the left panel is wider by its room.
    if (height <= 740 && left->width() == 275)
        left->setFixedWidth(295);
    else if (height >= 740 && left->width() == 295)
        left->setFixedWidth(275);
}

} // namespace plakora
