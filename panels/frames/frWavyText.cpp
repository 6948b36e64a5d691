/*
 * Adds a grid of six number edits, three values for each of the X and Y waves, to the polygon-text
 * controls. The constructor builds the edits and records in FEdits which axis and value each one
 * stands for. UpdateControls walks that table to fill the edits from the first shape, and
 * WaveEditChange searches it to turn a changed edit into a write to the selected wavy texts.
 */
#include "frWavyText.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace plakora {

TfrWavyText::TfrWavyText(QWidget* Parent) : TfrPolygonText(Parent)
{
    setObjectName(QStringLiteral("frWavyText"));
    QWidget* c = Content();

    sGroupBox4 = new QGroupBox(c);
    sGroupBox4->setObjectName(QStringLiteral("sGroupBox4"));
    auto* grid = new QGridLayout(sGroupBox4);
    grid->setContentsMargins(6, 4, 6, 4);
    const auto label = [this](const char* Name, const char* Caption) {
        auto* l = new QLabel(QString::fromLatin1(Caption), sGroupBox4);
        l->setObjectName(QString::fromLatin1(Name));
        return l;
    };
    const std::pair<const char*, const char*> columns[3] = {
        {"lbWaveLength", "Wavelength"}, {"lbAmplitude", "Amplitude"}, {"lbWaveShift", "Shift"}};
    for (int i = 0; i < 3; ++i)
        grid->addWidget(label(columns[i].first, columns[i].second), 0, i + 1);
    grid->addWidget(label("lbWaveX", "X"), 1, 0);
    grid->addWidget(label("lbWaveY", "Y"), 2, 0);
    const auto edit = [&](const char* Name, bool Y, TWaveValue Which) {
        auto* e = new QDoubleSpinBox(sGroupBox4);
        e->setObjectName(QString::fromLatin1(Name));
        e->setDecimals(WaveDecimals);
        e->setSingleStep(1);
        // The values the shape takes: a wavelength is not negative.
        e->setRange(Which == wvWaveLength ? 0 : -double(TWaveTransform::MaxWaveSize),
                    double(TWaveTransform::MaxWaveSize));
        // A typed value applies when confirmed, a step of the arrows at once; leaving the edit
        // unchanged applies nothing.
        e->setKeyboardTracking(false);
        e->setMinimumWidth(60);
        // Row 0 and column 0 hold the labels, so X edits go to row 1 and Y edits to row 2. The Y
        // amplitude, for example, lands in row 2, column 1 + 1 = 2, under its heading.
        grid->addWidget(e, Y ? 2 : 1,
                        1 + int(Which == wvWaveLength  ? 0
                                : Which == wvAmplitude ? 1
                                                       : 2));
        connect(e, &QDoubleSpinBox::valueChanged, this, [this, e] { WaveEditChange(e); });
        return e;
    };
    edXLen = edit("edXLen", false, wvWaveLength);
    edXAmp = edit("edXAmp", false, wvAmplitude);
    edXOfs = edit("edXOfs", false, wvWaveShift);
    edYLen = edit("edYLen", true, wvWaveLength);
    edYAmp = edit("edYAmp", true, wvAmplitude);
    edYOfs = edit("edYOfs", true, wvWaveShift);
    // Each entry must repeat the axis and value its edit was built with, or a change would reach
    // the wrong wave value. None may stay null, since UpdateControls calls setValue on all six.
    FEdits[0] = {edXLen, false, wvWaveLength};
    FEdits[1] = {edXAmp, false, wvAmplitude};
    FEdits[2] = {edXOfs, false, wvWaveShift};
    FEdits[3] = {edYLen, true, wvWaveLength};
    FEdits[4] = {edYAmp, true, wvAmplitude};
    FEdits[5] = {edYOfs, true, wvWaveShift};
    AddFrameWidget(sGroupBox4, 377);
}

void TfrWavyText::UpdateControls()
{
    TfrPolygonText::UpdateControls();
    if (ShapeCount() == 0) return;
    // With no host, or an empty caption from it, the fixed text is used; three shapes then give
    // "Add Wavy Text (3)".
    QString caption =
        Host() ? Host()->FrameActionCaption(QStringLiteral("acShapeAddWavyText")) : QString();
    if (caption.isEmpty()) caption = QStringLiteral("Add Wavy Text");
    TitleLabel()->setText(
        ShapeCount() == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(ShapeCount()));
    // The edits round to WaveDecimals places, so a stored 1.234 shows as 1.23.
    if (const auto* first = dynamic_cast<const TdtpWavyText*>(GetShape(0)))
        for (const TWaveEdit& e : FEdits)
            e.Edit->setValue(double(first->WaveValue(e.Y, e.Which)));
    // Wave values come from the first shape even when others differ, but differing texts blank the
    // edit. The comparison is with what edText holds after the inherited refresh.
    for (int32_t i = 1; i < ShapeCount(); ++i)
        if (const auto* t = dynamic_cast<const TdtpPolygonText*>(GetShape(i));
            t && t->Text() != edText->text())
            edText->clear();
}

void TfrWavyText::WaveEditChange(QDoubleSpinBox* Edit)
{
    for (const TWaveEdit& e : FEdits) {
        if (e.Edit != Edit) continue;
        const auto v = float(Edit->value());
        // Only the one value behind this edit is written, so shapes that differ in the other five
        // keep them.
        ChangeShapes<TdtpWavyText>([&e, v](TdtpWavyText& s) { s.ChangeWave(e.Y, e.Which, v); });
        return;
    }
}

} // namespace plakora
