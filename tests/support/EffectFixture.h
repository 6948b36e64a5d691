// What effect tests share: a shape that paints a known picture, a fixture that puts it in a
// document and renders its cache through the real path at any resolution, XML helpers for
// effects, and bitmap assertions that report the first pixel that differs.
#pragma once

#include "Bitmap32.h"
#include "Polygon32.h"
#include "XmlDocument.h"
#include "engine/effects/dtpEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/render/dtpBitmapEffects.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace plakora::testutil {

// An effect shape whose own drawing is its box filled with Color (antialiased), or whatever
// Painter draws through the shape's transform when it is set.
class TdtpTestBoxShape : public TdtpEffectShape
{
    DTP_SHAPE_CLASS(TdtpTestBoxShape)

public:
    TColor32 Color = Color32(200, 30, 30, 255);
    std::function<void(TdtpTestBoxShape& Shape, TBitmap32& Bitmap)> Painter;

    void PaintShape(TBitmap32& Bitmap, const TDeviceContext&) override
    {
        if (Painter) {
            Painter(*this, Bitmap);
            return;
        }
        TPolygon32 p;
        for (const TFloatPoint& c : GetCorners())
            p.Add(ShapeToFloat(c));
        p.DrawFill(Bitmap, Color);
    }
};

inline TdtpShapeClass TdtpTestBoxShape::StaticClass()
{
    static const TdtpShapeClassRec rec{"TdtpTestBoxShape", []() -> std::unique_ptr<TdtpShape> {
                                           return std::make_unique<TdtpTestBoxShape>();
                                       }};
    return &rec;
}

// --- bitmap assertions ---------------------------------------------------------------------

inline std::string Hex(TColor32 c)
{
    std::ostringstream s;
    s << "$" << std::hex << std::uppercase << c;
    return s.str();
}

// Pixel (X, Y) equals Want within Tolerance on every channel, alpha included.
inline ::testing::AssertionResult PixelNear(const TBitmap32& B, int32_t X, int32_t Y, TColor32 Want,
                                            int32_t Tolerance = 0)
{
    if (X < 0 || Y < 0 || X >= B.Width() || Y >= B.Height())
        return ::testing::AssertionFailure()
               << "(" << X << ", " << Y << ") lies outside " << B.Width() << " x " << B.Height();
    const TColor32 got = B.Pixel(X, Y);
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t d = int32_t((got >> shift) & 0xFF) - int32_t((Want >> shift) & 0xFF);
        if (std::abs(d) > Tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << X << ", " << Y << ") is " << Hex(got) << ", expected "
                   << Hex(Want) << " within " << Tolerance;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult AlphaIs(const TBitmap32& B, int32_t X, int32_t Y, int32_t Want,
                                          int32_t Tolerance = 0)
{
    if (X < 0 || Y < 0 || X >= B.Width() || Y >= B.Height())
        return ::testing::AssertionFailure() << "(" << X << ", " << Y << ") lies outside";
    const int32_t a = AlphaComponent(B.Pixel(X, Y));
    if (std::abs(a - Want) > Tolerance)
        return ::testing::AssertionFailure() << "alpha at (" << X << ", " << Y << ") is " << a
                                             << ", expected " << Want << " within " << Tolerance;
    return ::testing::AssertionSuccess();
}

// Same size and every pixel equal; otherwise the first difference.
inline ::testing::AssertionResult SameBitmap(const TBitmap32& A, const TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return ::testing::AssertionFailure() << A.Width() << " x " << A.Height() << " against "
                                             << B.Width() << " x " << B.Height();
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            if (A.Pixel(x, y) != B.Pixel(x, y))
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): " << Hex(A.Pixel(x, y))
                       << " against " << Hex(B.Pixel(x, y));
    return ::testing::AssertionSuccess();
}

// --- effects and XML -----------------------------------------------------------------------

// The effect's XML element as text, and an effect read back from such text.
inline QByteArray EffectXml(const TdtpEffect& E)
{
    auto doc = CreateXmlDocument("effect");
    E.SaveToXml(doc->Root());
    return doc->SaveToBytes();
}

template <class E> std::unique_ptr<E> EffectFromXml(const QByteArray& Xml)
{
    auto doc = CreateXmlDocument("effect");
    doc->LoadFromBytes(Xml);
    auto e = std::make_unique<E>();
    e->LoadFromXml(doc->Root());
    return e;
}

// An effect element holding the base elements and then Children (XML text), read back.
template <class E> std::unique_ptr<E> EffectFromElements(const char* Children)
{
    const QByteArray xml = QByteArray("<effect><ClassName>") + E::StaticClass()->ClassName +
                           "</ClassName><Enabled>true</Enabled><Source>-2</Source>" + Children +
                           "</effect>";
    return EffectFromXml<E>(xml);
}

// Sets the number of effect workers for a scope (1: one thread), restoring the default.
struct TEffectWorkers
{
    explicit TEffectWorkers(int32_t n) { SetBitmapEffectWorkers(n); }
    ~TEffectWorkers() { SetBitmapEffectWorkers(0); }
};

// Runs Work and waits at most Seconds for it; a hang ends the test program with a message
// instead of stalling the run.
inline void FinishesWithin(double Seconds, const char* What, const std::function<void()>& Work)
{
    std::packaged_task<void()> task(Work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::duration<double>(Seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within %.1f s\n", What, Seconds);
        std::fflush(stderr);
        std::abort();
    }
    worker.join();
    done.get();
}

// One row of a setter table: the property's name as its undo note gives it, a call that sets
// a new value, a test that the new value is in place, and the old value's text the note holds.
struct TPropertyCase
{
    const char* Name;
    std::function<void()> Set;
    std::function<bool()> IsNew;
    const char* OldText;
    bool Notifies = true; // the shape hears of the change (and drops its rendering)
};

// A document with one test shape (40 x 20 mm at (10, 10)) on its page. Effects are added
// with Add; Render draws the shape's cache through the real rendering path (the shape paints,
// the chain runs) at a given resolution and returns a copy of it.
class TEffectFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeClass(TdtpTestBoxShape::StaticClass());
        auto s = std::make_unique<TdtpTestBoxShape>();
        s->SetDocBounds(10, 10, 40, 20);
        shape = s.get();
        doc.ShapeAdd(std::move(s));
        shape->OnChange = [this](TdtpShape*) { ++changes; };
        doc.UndoClear();
    }

    template <class E> E* Add()
    {
        auto e = std::make_unique<E>();
        E* raw = e.get();
        shape->EffectAdd(std::move(e));
        doc.UndoClear();
        changes = 0;
        return raw;
    }

    TBitmap32 Render(float Dpm)
    {
        shape->CacheDropOwn();
        TDeviceContext ctx;
        ctx.ActualDpm = ctx.CacheDpm = Dpm;
        ctx.ForceResolution = true;
        TBitmap32 target(8, 8);
        shape->PaintCached(target, shape->CurbedRect(), ctx, true, 1.0f);
        FRenderedDpm = shape->CacheDPM();
        FRenderedLeft = std::ceil(double(shape->EffectiveCurbLeft()) * FRenderedDpm);
        FRenderedTop = std::ceil(double(shape->EffectiveCurbTop()) * FRenderedDpm);
        return shape->CacheDIB() ? TBitmap32(*shape->CacheDIB()) : TBitmap32();
    }

    // The pixel of the last Render's bitmap that holds a point in shape millimetres.
    TPoint CachePixel(float XMm, float YMm) const
    {
        return {int32_t(std::floor(FRenderedLeft + double(XMm) * FRenderedDpm)),
                int32_t(std::floor(FRenderedTop + double(YMm) * FRenderedDpm))};
    }

    // Each row of the table, on the effect at index 0: one undo note with the old value's text,
    // a notification as the row says, nothing more for the same value again, and undo and redo
    // bringing the old and the new value back.
    void ExpectUndoableProperties(const std::vector<TPropertyCase>& Cases)
    {
        ExpectPropertyTable(Cases, true);
    }

    // Each row of the table, on a property that records no undo note: the new value is in
    // place, the shape hears of it as the row says, no note is recorded, and the same value
    // again changes nothing and tells the shape nothing.
    void ExpectPlainProperties(const std::vector<TPropertyCase>& Cases)
    {
        ExpectPropertyTable(Cases, false);
    }

    void ExpectPropertyTable(const std::vector<TPropertyCase>& Cases, bool Undoable)
    {
        const int32_t notes = Undoable ? 1 : 0;
        for (const TPropertyCase& c : Cases) {
            SCOPED_TRACE(c.Name);
            doc.UndoClear();
            changes = 0;
            c.Set();
            ASSERT_TRUE(c.IsNew());
            EXPECT_EQ(changes > 0, c.Notifies);
            ASSERT_EQ(doc.UndoCount(), notes);
            if (Undoable) {
                EXPECT_EQ(LastUndo()->Command(), cmdEffectSetProp);
                EXPECT_EQ(LastUndo()->Prop(), QString("0.") + c.Name);
                EXPECT_EQ(LastUndo()->Value(), c.OldText);
            }
            changes = 0;
            c.Set();
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(doc.UndoCount(), notes);
            if (!Undoable) continue;
            doc.Undo();
            EXPECT_FALSE(c.IsNew());
            doc.Redo();
            EXPECT_TRUE(c.IsNew());
        }
    }

    // The newest undo note, nullptr when there is none.
    const TdtpCommand* LastUndo() const
    {
        return doc.UndoCount() > 0 ? doc.UndoItem(doc.UndoCount() - 1) : nullptr;
    }

    TdtpDocument doc;
    TdtpTestBoxShape* shape = nullptr;
    int32_t changes = 0; // OnChange calls of the shape since the last Add

private:
    double FRenderedDpm = 0, FRenderedLeft = 0, FRenderedTop = 0;
};

} // namespace plakora::testutil
