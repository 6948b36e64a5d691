// TContourList: the contours of a polygon packed into one list of points, with the place where
// each contour ends. A list of lists takes an allocation (and its bookkeeping) for every
// contour; an outline made of a small piece per edge and per corner has thousands of them.
// Packed, any number of contours takes at most two allocations, and one contour takes one.
//
// Iterating yields each contour as a span of points, so loops over a list of lists read it
// unchanged. The list may hold empty contours; points are always added to the last contour.
#pragma once

#include "GfxTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace plakora {

using TArrayOfFloatPoint = std::vector<TFloatPoint>;
using TArrayOfArrayOfFloatPoint = std::vector<TArrayOfFloatPoint>;

class TContourList
{
public:
    using TContour = std::span<const TFloatPoint>;

    class TIterator
    {
    public:
        using value_type = TContour;
        using difference_type = std::ptrdiff_t;
        TIterator() = default;
        TIterator(const TContourList* list, size_t k) : FList(list), FK(k) {}
        TContour operator*() const { return (*FList)[FK]; }
        TIterator& operator++()
        {
            ++FK;
            return *this;
        }
        TIterator operator++(int)
        {
            TIterator old = *this;
            ++FK;
            return old;
        }
        friend bool operator==(const TIterator& a, const TIterator& b) { return a.FK == b.FK; }

    private:
        const TContourList* FList = nullptr;
        size_t FK = 0;
    };

    TContourList() = default;
    explicit TContourList(const TArrayOfArrayOfFloatPoint& lines) { Assign(lines); }

    // The contours, empty ones too.
    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TContour operator[](size_t k) const
    {
        const size_t start = k == 0 ? 0 : FEnds[k - 1];
        const size_t end = k + 1 == FCount ? FPoints.size() : FEnds[k];
        return {FPoints.data() + start, end - start};
    }
    TContour front() const { return (*this)[0]; }
    TContour back() const { return (*this)[FCount - 1]; }
    TIterator begin() const { return {this, 0}; }
    TIterator end() const { return {this, FCount}; }

    // Every point of every contour, in order.
    std::span<const TFloatPoint> AllPoints() const { return FPoints; }
    std::span<TFloatPoint> AllPoints() { return FPoints; }
    size_t PointCount() const { return FPoints.size(); }

    void Clear()
    {
        FPoints.clear();
        FEnds.clear();
        FCount = 0;
    }
    // Room for Points points in Contours contours, so that building them allocates once.
    void Reserve(size_t points, size_t contours)
    {
        FPoints.reserve(points);
        if (contours > 1) FEnds.reserve(contours - 1);
    }
    // Gives back the room reserved beyond what is held.
    void ShrinkToFit()
    {
        FPoints.shrink_to_fit();
        FEnds.shrink_to_fit();
    }
    // Starts a new, empty contour.
    void AddContour()
    {
        if (FCount > 0) FEnds.push_back(uint32_t(FPoints.size()));
        ++FCount;
    }
    // Appends to the last contour (a first one is started when there is none).
    void Add(const TFloatPoint& p)
    {
        if (FCount == 0) FCount = 1;
        FPoints.push_back(p);
    }
    void Append(const TFloatPoint* p, size_t count)
    {
        if (FCount == 0) FCount = 1;
        FPoints.insert(FPoints.end(), p, p + count);
    }
    // A new contour holding Count points.
    void AddContour(const TFloatPoint* p, size_t count)
    {
        AddContour();
        FPoints.insert(FPoints.end(), p, p + count);
    }
    void Assign(const TArrayOfArrayOfFloatPoint& lines);
    TArrayOfArrayOfFloatPoint ToLines() const;
    // The bytes the list holds on the heap.
    size_t HeapBytes() const
    {
        return FPoints.capacity() * sizeof(TFloatPoint) + FEnds.capacity() * sizeof(uint32_t);
    }

    friend bool operator==(const TContourList& a, const TContourList& b)
    {
        return a.FCount == b.FCount && a.FEnds == b.FEnds && a.FPoints == b.FPoints;
    }

private:
    std::vector<TFloatPoint> FPoints;
    // Where each contour but the last ends; the last ends with the points.
    std::vector<uint32_t> FEnds;
    size_t FCount = 0;
};

inline void TContourList::Assign(const TArrayOfArrayOfFloatPoint& lines)
{
    Clear();
    size_t points = 0;
    for (const auto& l : lines)
        points += l.size();
    Reserve(points, lines.size());
    for (const auto& l : lines)
        AddContour(l.data(), l.size());
}

inline TArrayOfArrayOfFloatPoint TContourList::ToLines() const
{
    TArrayOfArrayOfFloatPoint out;
    out.reserve(FCount);
    for (TContour c : *this)
        out.emplace_back(c.begin(), c.end());
    return out;
}

} // namespace plakora
