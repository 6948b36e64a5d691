/*
 * Fills the first page with two rows of polygon shapes, two plain texts and a curved headline, at
 * fixed positions. Undo is off while the shapes are added, and the page that was current before is
 * selected again at the end. Each shape is handed over to the document, so later changes go
 * through raw pointers taken beforehand.
 */
#include "SampleCard.h"

#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"

#include <memory>

namespace plakora {

void AddSampleShapes(TdtpDocument& Doc)
{
    // Leaves before undo or the current page is touched.
    if (Doc.PageCount() == 0) return;
    const int32_t current = Doc.CurrentPageIndex();
    // ShapeAdd is given no page, so the first one is made current beforehand.
    Doc.SetCurrentPageIndex(0);
    Doc.DisableUndo();
    // Shapes are 22 wide and 18 high. Left edges at 6, 34 and 62 leave gaps of 6, and tops at 6
    // and 28 leave 4 between the rows. The returned pointer does not own the shape; it lets the
    // caller add an effect afterwards.
    auto place = [&](std::unique_ptr<TdtpPolygonShape> p, float left, float top, float angle,
                     TColor fill) {
        p->SetDocBounds(left, top, 22, 18);
        p->SetFillColor(fill);
        p->SetUseOutline(true);
        p->SetOutlineWidth(0.5f);
        if (angle != 0) p->SetDocAngle(angle);
        TdtpPolygonShape* raw = p.get();
        Doc.ShapeAdd(std::move(p));
        return raw;
    };
    // The first row carries a drop shadow, a frame and a reflection.
    place(std::make_unique<TdtpRectangleShape>(), 6, 6, 0, 0x3060C0)
        ->EffectAddClass(TdtpShadowEffect::StaticClass(), true);
    place(std::make_unique<TdtpRoundRectShape>(), 34, 6, 0, 0x40A040)
        ->EffectAddClass(TdtpFrameEffect::StaticClass(), true);
    auto* mirrored = place(std::make_unique<TdtpEllipseShape>(), 62, 6, 0, 0xC08030);
    // The cast holds because the effect asked for is of exactly this class.
    static_cast<TdtpReflectionEffect*>(
        mirrored->EffectAddClass(TdtpReflectionEffect::StaticClass(), true))
        ->SetDeltaY(0.5f);
    place(std::make_unique<TdtpTriangleShape>(), 6, 28, 0, 0x2020C0);
    place(std::make_unique<TdtpStarShape>(), 34, 28, 15, 0x00C0E0);
    // A name and a memo to edit in place (double click).
    auto name = std::make_unique<TdtpTextShape>();
    name->SetFontName("Tahoma");
    name->SetFontHeightPts(12);
    name->SetBold(true);
    name->SetDocLeft(60);
    name->SetDocTop(30);
    name->SetText("Anna Nowak");
    Doc.ShapeAdd(std::move(name));
    auto memo = std::make_unique<TdtpMemoShape>();
    memo->SetFontName("Tahoma");
    memo->SetFontHeightPts(8);
    memo->SetDocLeft(60);
    memo->SetDocTop(37);
    memo->SetText("Graphic designer\r\nemail@plakora.example");
    Doc.ShapeAdd(std::move(memo));
    // A headline of glyph outlines laid on an arc, with an outline of its own.
    auto headline = std::make_unique<TdtpCurvedText>();
    // Taken before the move, which leaves headline empty; the settings below are made on the shape
    // already in the document.
    TdtpCurvedText* curved = headline.get();
    Doc.ShapeAdd(std::move(headline));
    curved->SetFontName("Tahoma");
    curved->SetBold(true);
    curved->SetFontHeight(7);
    curved->SetFontColor(0x3060C0);
    curved->SetFontOutlineColor(0x203060);
    curved->SetFontOutlineWidth(0.3f);
    curved->SetFontUseOutline(true);
    curved->SetText("Plakora Print & Design");
    curved->SetCurveAngle(25);
    curved->SetDocLeft(8);
    curved->SetDocTop(46);
    Doc.EnableUndo();
    // With a negative index there was no page to go back to, so the first page stays current.
    if (current >= 0 && current != 0) Doc.SetCurrentPageIndex(current);
}

} // namespace plakora
