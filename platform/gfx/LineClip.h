// Parametric clipping of a line segment to a rectangle (Liang and Barsky): the segment is
// P + t·D for t in [T0, T1]; the call narrows [T0, T1] to the part inside
// [Left, Right] × [Top, Bottom] and answers false when no part is inside. Callers that need a
// piece of positive length also test T0 < T1.
#pragma once

#include <algorithm>

namespace plakora {

inline bool ClipSegmentToRect(double px, double py, double dx, double dy, double left, double top,
                              double right, double bottom, double& t0, double& t1)
{
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return edge(-dx, px - left) && edge(dx, right - px) && edge(-dy, py - top) &&
           edge(dy, bottom - py);
}

} // namespace plakora
