// The set-up of the shape-frame tests: a document with two pages and undo on, shapes added to
// its front page, a selection with a focused shape, a frame of any class handed the document
// through a small host, the remembered defaults of a new run and colour choices answered
// without a dialog.
#pragma once

#include "panels/frBase.h"
#include "panels/frShape.h"
#include "panels/frames/FrameColorButton.h"
#include "panels/frames/frPolygonShape.h"
#include "panels/frames/frTextBaseShape.h"

#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace plakora::test {

struct TFrameTestHost : TfrHost
{
    TfrDisplayUnit FrameDisplayUnit() const override { return {}; }
    QString FrameShapeTabCaption() const override { return QStringLiteral(" Shape      "); }
    int32_t FrameWindowHeight() const override { return 800; }
    QWidget* FrameLeftPanel() const override { return nullptr; }
    QString FrameActionCaption(const QString& Action) const override
    {
        return Action == QLatin1String("acShapeAddRectangle") ? RectangleCaption : QString();
    }
    TfrContactFields* FrameContactFields() const override { return Contacts; }
    QString RectangleCaption;
    TfrContactFields* Contacts = nullptr;
};

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        RegisterTextShapeClasses();
        PolygonDefaults() = TPolygonDefaults();
        TextDefaults() = TTextDefaults();
        doc.SetPageCount(2);
        doc.SetCurrentPageIndex(0);
        doc.SetUndoEnabled(true);
        oldChooser = SetFrameColorChooser([this](QWidget*, TColor, TColor& Chosen) {
            Chosen = ChosenColor;
            return true;
        });
    }
    void TearDown() override { SetFrameColorChooser(oldChooser); }
    template <class T> T* Add(float L = 5, float Top = 5, float W = 20, float H = 10)
    {
        auto s = std::make_unique<T>();
        s->SetDocBounds(L, Top, W, H);
        T* p = s.get();
        doc.ShapeAdd(std::move(s));
        return p;
    }
    void Select(std::initializer_list<TdtpShape*> Shapes, TdtpShape* Focused)
    {
        doc.ClearSelection();
        for (TdtpShape* s : Shapes)
            s->SetSelected(true);
        doc.SetFocusedShape(Focused);
        doc.UndoClear();
    }
    template <class F> std::unique_ptr<F> Frame()
    {
        auto f = std::make_unique<F>();
        f->SetHost(&host);
        f->SetDocument(&doc);
        f->show();
        return f;
    }
    // The undo steps recorded (a step is a command with those that join it).
    int32_t UndoSteps() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < doc.UndoCount(); ++i)
            if (!doc.UndoItem(i)->IncludePrev()) ++n;
        return n;
    }
    // Types Text over the edit's whole content and presses Key.
    static void TypeAndPress(QAbstractSpinBox* Edit, const QString& Text, int Key = Qt::Key_Return)
    {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key(Key));
    }

    TdtpDocument doc;
    TFrameTestHost host;
    TColor ChosenColor = 0x0000FF; // red
    TFrameColorChooser oldChooser;
};

} // namespace plakora::test
