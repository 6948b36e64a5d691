// Pages crowded with plain shapes, as the memory, rendering and pixel tests build them.
#pragma once

#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <cstdint>
#include <memory>
#include <random>

namespace plakora::testutil {

// Count opaque rectangles, ellipses and 10-point stars of 8 to 38 mm with 0.3 mm outlines over
// an A4 page, a quarter of them turned; the same shapes every time. Target is a document or a
// page (anything with ShapeAdd).
template <class Target> void AddOutlinedShapes(Target& To, int32_t Count)
{
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> pos(0, 1), size(8, 38);
    for (int32_t i = 0; i < Count; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        if (i % 3 == 0) {
            s = std::make_unique<TdtpRectangleShape>();
        } else if (i % 3 == 1) {
            s = std::make_unique<TdtpEllipseShape>();
        } else {
            auto star = std::make_unique<TdtpStarShape>();
            star->SetStarRamiona(10);
            s = std::move(star);
        }
        const float w = size(rng), h = size(rng);
        s->SetDocBounds(pos(rng) * (210 - w), pos(rng) * (297 - h), w, h);
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        s->SetOutlineWidth(0.3f);
        if (i % 4 == 0) s->SetDocAngle(float(10 + i % 70));
        To.ShapeAdd(std::move(s));
    }
}

// Count ellipses, rectangles and stars of 2 mm in rows over a card, with fill colours when
// Coloured.
template <class Target> void AddSmallShapes(Target& To, int32_t Count, bool Coloured)
{
    for (int32_t i = 0; i < Count; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        if (i % 3 == 0)
            s = std::make_unique<TdtpEllipseShape>();
        else if (i % 3 == 1)
            s = std::make_unique<TdtpRectangleShape>();
        else
            s = std::make_unique<TdtpStarShape>();
        s->SetDocBounds(float(i % 80), float(i / 80 % 50), 2, 2);
        if (Coloured) s->SetFillColor(TColor(0x102030 * (i % 7)));
        To.ShapeAdd(std::move(s));
    }
}

} // namespace plakora::testutil
