#include "src/motor/character_grid.h"

namespace {
constexpr float kCell = 4;  // units: a fighting pair, or a default noticing reach, spans a cell or two
}  // namespace

void CharacterGrid::Finish() {
    _items.clear();
    _loose.clear();
    float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
    for (const Item& item : _pending) {
        const engine::Vector3& p = item.position;
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
    if (!(minX <= maxX)) {
        _width = _depth = 0;
        _start.assign(1, 0);
        for (const Item& item : _pending) _loose.push_back(item);
        return;
    }
    // Cells double in size until the grid has no more cells than a few per character, so a
    // character far from the rest costs no memory.
    const double cap = 4.0 * static_cast<double>(_pending.size()) + 64;
    // Room for the largest grid of this crowd at once, so that a crowd spreading out does
    // not allocate frame after frame.
    _start.reserve(static_cast<size_t>(cap) + 1);
    _fill.reserve(static_cast<size_t>(cap));
    double cell = kCell;
    double w = 0, d = 0;
    for (;;) {
        w = std::floor((static_cast<double>(maxX) - minX) / cell) + 1;
        d = std::floor((static_cast<double>(maxZ) - minZ) / cell) + 1;
        if (w * d <= cap) break;
        cell *= 2;
    }
    _cell = static_cast<float>(cell);
    _originX = minX, _originZ = minZ;
    _width = static_cast<int>(w), _depth = static_cast<int>(d);
    const size_t cells = static_cast<size_t>(_width) * static_cast<size_t>(_depth);
    _start.assign(cells + 1, 0);
    const float inv = 1 / _cell;
    auto cellOf = [&](const engine::Vector3& p) {
        const int x = std::clamp(static_cast<int>((p.x - _originX) * inv), 0, _width - 1);
        const int z = std::clamp(static_cast<int>((p.z - _originZ) * inv), 0, _depth - 1);
        return static_cast<size_t>(z) * static_cast<size_t>(_width) + static_cast<size_t>(x);
    };
    for (const Item& item : _pending) {
        if (!std::isfinite(item.position.x) || !std::isfinite(item.position.z)) {
            _loose.push_back(item);
            continue;
        }
        ++_start[cellOf(item.position) + 1];
    }
    for (size_t c = 0; c < cells; ++c) _start[c + 1] += _start[c];
    _fill.assign(_start.begin(), _start.end() - 1);
    _items.resize(_start[cells]);
    for (const Item& item : _pending)
        if (std::isfinite(item.position.x) && std::isfinite(item.position.z)) _items[_fill[cellOf(item.position)]++] = item;
}
