#pragma once
// A uniform grid over the horizontal plane (x, z) of the registered characters' positions, so
// that the AI's queries visit the characters near a place or within a band across its facing
// instead of the whole registry. It only narrows the candidates: every query tests each
// candidate exactly as a walk of the registry would, with the position stored at the build,
// which is the character's position as long as no transform has moved since (the registry
// rebuilds the grid when one has). Visiting order is the grid's, not the registry's; callers
// that need the registry order compare the indices they are given.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/math/math.h"

class CharacterGrid {
public:
    struct Item {
        engine::Vector3 position;
        uint32_t index;  // the entry's place in the registry's list
    };

    void Clear() { _pending.clear(); }
    void Add(uint32_t index, const engine::Vector3& position) { _pending.push_back({position, index}); }
    // Bins the added items. Allocates only when the crowd outgrows what was built before.
    void Finish();

    // fn(item) for every item that may satisfy lo < forward . (position - from) < hi, for a
    // horizontal unit `forward`; stops and returns true as soon as fn returns true.
    template <class Fn>
    bool VisitBand(const engine::Vector3& from, const engine::Vector3& forward, float lo, float hi, Fn&& fn) const;
    // fn(item) for every item that may lie within `radius` of `center`; stops as VisitBand.
    template <class Fn>
    bool VisitNear(const engine::Vector3& center, float radius, Fn&& fn) const;

    float cellSize() const { return _cell; }

private:
    template <class Fn>
    bool visitAll(Fn& fn) const {
        for (const Item& item : _items)
            if (fn(item)) return true;
        return visitLoose(fn);
    }
    template <class Fn>
    bool visitLoose(Fn& fn) const {
        for (const Item& item : _loose)
            if (fn(item)) return true;
        return false;
    }
    template <class Fn>
    bool visitCells(int x0, int x1, int z0, int z1, Fn& fn) const {
        for (int z = z0; z <= z1; ++z) {
            const size_t row = static_cast<size_t>(z) * static_cast<size_t>(_width);
            for (size_t c = row + static_cast<size_t>(x0); c <= row + static_cast<size_t>(x1); ++c)
                for (uint32_t k = _start[c]; k < _start[c + 1]; ++k)
                    if (fn(_items[k])) return true;
        }
        return false;
    }
    // The first and last cell a coordinate range (in cells from the origin) touches, widened
    // by one cell each way against rounding; an empty range gives first > last. NaN widens to
    // the whole grid.
    static int firstCell(float t, int size) {
        t -= 1;
        if (t >= static_cast<float>(size)) return size;
        return t > 0 ? static_cast<int>(t) : 0;
    }
    static int lastCell(float t, int size) {
        t += 1;
        if (t < 0) return -1;
        return t < static_cast<float>(size - 1) ? static_cast<int>(t) : size - 1;
    }

    std::vector<Item> _pending;
    std::vector<Item> _items;    // binned, cell by cell
    std::vector<Item> _loose;    // positions that are not finite: candidates of every query
    std::vector<uint32_t> _start;  // first item of each cell, and one past the last
    std::vector<uint32_t> _fill;
    float _originX = 0, _originZ = 0, _cell = 1;
    int _width = 0, _depth = 0;
};

template <class Fn>
bool CharacterGrid::VisitNear(const engine::Vector3& center, float radius, Fn&& fn) const {
    if (_width == 0) return visitLoose(fn);
    const float inv = 1 / _cell;
    const int x0 = firstCell((center.x - radius - _originX) * inv, _width);
    const int x1 = lastCell((center.x + radius - _originX) * inv, _width);
    const int z0 = firstCell((center.z - radius - _originZ) * inv, _depth);
    const int z1 = lastCell((center.z + radius - _originZ) * inv, _depth);
    if (x0 <= x1 && z0 <= z1 && visitCells(x0, x1, z0, z1, fn)) return true;
    return visitLoose(fn);
}

template <class Fn>
bool CharacterGrid::VisitBand(const engine::Vector3& from, const engine::Vector3& forward, float lo, float hi,
                              Fn&& fn) const {
    if (_width == 0) return visitLoose(fn);
    const float fx = forward.x, fz = forward.z;
    const bool finite = std::isfinite(from.x) && std::isfinite(from.z) && std::isfinite(fx) && std::isfinite(fz) &&
                        std::isfinite(lo) && std::isfinite(hi);
    // The band is narrowed in the plane only for a horizontal direction of unit length.
    if (!finite || forward.y != 0 || std::fabs(fx * fx + fz * fz - 1) > 1e-3f) return visitAll(fn);
    const float inv = 1 / _cell;
    // Walk the strips across the direction's larger component; in each strip the band covers
    // one run of cells, found from the strip's two edges.
    const bool alongX = std::fabs(fx) >= std::fabs(fz);
    const float a = alongX ? fx : fz, b = alongX ? fz : fx;         // run axis, strip axis
    const float pa = alongX ? from.x : from.z, pb = alongX ? from.z : from.x;
    const float oa = alongX ? _originX : _originZ, ob = alongX ? _originZ : _originX;
    const int runs = alongX ? _width : _depth, strips = alongX ? _depth : _width;
    for (int s = 0; s < strips; ++s) {
        float e0 = ob + _cell * static_cast<float>(s) - pb, e1 = e0 + _cell;
        float lowest = INFINITY, highest = -INFINITY;
        for (const float e : {e0, e1}) {
            // a * (t - pa) + b * e in (lo, hi)  <=>  t in (pa + (lo - b e) / a, pa + (hi - b e) / a)
            const float u = pa + (lo - b * e) / a, v = pa + (hi - b * e) / a;
            lowest = std::min({lowest, u, v});
            highest = std::max({highest, u, v});
        }
        const int r0 = firstCell((lowest - oa) * inv, runs), r1 = lastCell((highest - oa) * inv, runs);
        if (r0 > r1) continue;
        const bool stop = alongX ? visitCells(r0, r1, s, s, fn) : visitCells(s, s, r0, r1, fn);
        if (stop) return true;
    }
    return visitLoose(fn);
}
