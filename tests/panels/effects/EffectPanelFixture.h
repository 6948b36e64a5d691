// What the effect panel tests share: a document with one selected rectangle, the effect
// editor on it refreshed by the document's change events as the main window refreshes it, a
// host that records its messages, and helpers that drive the editor's lists and buttons.
#pragma once

#include "panels/effects/EffectServices.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frInlay.h"

#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpPolygonShape.h"

#include <QApplication>
#include <QListWidget>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace plakora::effecttest {

struct TTestEffectHost : TfrEffectHost
{
    QString EffectLangConst(const QString&) const override { return {}; }
    void EffectInformation(const QString& Text) override { Messages << Text; }
    QColor EffectSkinBackColor() const override { return {}; }
    QString EffectTexturesDir() const override { return TexturesDir; }
    QString EffectOpenImageFile() override { return OpenFile; }
    QStringList Messages;
    QString TexturesDir;
    QString OpenFile;
};

class TEffectPanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        doc.SetPageCount(1);
        doc.SetCurrentPageIndex(0);
        doc.SetUndoEnabled(true);
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(10, 10, 40, 20);
        shape = r.get();
        doc.ShapeAdd(std::move(r));
        shape->SetSelected(true);
        doc.SetFocusedShape(shape);
        host = std::make_shared<TTestEffectHost>();
        editor = std::make_unique<TfrEffect>();
        editor->SetEffectHost(host);
        editor->resize(275, 700);
        // The main window hands the document to its frame after every change.
        doc.OnShapeChanged = [this](TdtpDocument*, TdtpShape*) {
            if (editor) editor->SetDocument(&doc);
        };
        editor->SetDocument(&doc);
        editor->show();
        doc.UndoClear();
    }
    void TearDown() override
    {
        doc.OnShapeChanged = nullptr;
        editor.reset();
        QApplication::processEvents();
    }

    // Adds an effect as the user does: the kind chosen in the available list, then "add".
    TdtpEffect* AddThroughEditor(const QString& Caption)
    {
        const auto found = editor->lbAvailable->findItems(Caption, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << Caption.toStdString();
        if (found.isEmpty()) return nullptr;
        editor->lbAvailable->setCurrentItem(found[0]);
        auto* edited = dynamic_cast<TdtpEffectShape*>(editor->GetShape(0));
        const int32_t before = edited ? edited->EffectCount() : 0;
        editor->btnAddEffect->click();
        EXPECT_EQ(edited ? edited->EffectCount() : 0, before + 1);
        return editor->GetSelectedEffect();
    }
    // Appends an effect of the class straight to the shape, unrecorded.
    template <class T> T* Append()
    {
        const TdtpUndoOff off(&doc);
        auto e = std::make_unique<T>();
        T* p = e.get();
        shape->EffectAdd(std::move(e));
        return p;
    }
    void SelectRow(int32_t Row) { editor->clbInstalled->setCurrentRow(Row); }
    template <class T> T* Inlay() { return dynamic_cast<T*>(editor->InlayFrame()); }

    // A drag of a bar as the mouse makes it: pressed, moved through the positions, released.
    static void Drag(QSlider* Bar, std::initializer_list<int> Positions)
    {
        Bar->setSliderDown(true);
        for (int p : Positions)
            Bar->setSliderPosition(p);
        Bar->setSliderDown(false);
    }

    TdtpDocument doc;
    TdtpRectangleShape* shape = nullptr;
    std::shared_ptr<TTestEffectHost> host;
    std::unique_ptr<TfrEffect> editor;
};

} // namespace plakora::effecttest
