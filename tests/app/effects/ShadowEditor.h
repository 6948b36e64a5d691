// What the user does in the Effects tab of the main window to give the focused shape a shadow:
// Shadow chosen among the available effects and added.
#pragma once

#include "app/FrameClasses.h"
#include "app/frmMain.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frKnobInlays.h"

#include <QApplication>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace plakora::test {

// The new shadow's inlay, where its Depth, Blur and Intensity are entered; null, with a test
// failure, when the editor or the effect is not there.
inline TfrShadowInlay* AddShadowInEffectsTab(TfrmMain& Main)
{
    auto* editor = dynamic_cast<TfrEffect*>(Main.EffectFrameHost()->Frame());
    EXPECT_NE(editor, nullptr);
    if (!editor) return nullptr;
    const auto found = editor->lbAvailable->findItems(QStringLiteral("Shadow"), Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1);
    if (found.isEmpty()) return nullptr;
    editor->lbAvailable->setCurrentItem(found[0]);
    editor->btnAddEffect->click();
    QApplication::processEvents();
    auto* inlay = dynamic_cast<TfrShadowInlay*>(editor->InlayFrame());
    EXPECT_NE(inlay, nullptr);
    return inlay;
}

} // namespace plakora::test
