#pragma once
// Fuzz target: the convex clipper on its own, fed outlines of any shape and size: self-crossing,
// repeated corners, collinear runs, NaN, and (tiled) outlines of thousands of corners that take
// the cut at once. Any crash, sanitizer report or hang is a finding, and so is a piece with a
// reflex corner when areaClip reports success.
//
// Input: byte 0 the tiling (bits 0..2: 1 to 8 tiles; bit 3: the outline reversed; bit 4: 16-bit
// coordinates, else 8-bit; bit 5: a NaN corner; bit 6: side textures; bit 7: trace at verbosity
// 4), then the tile's corners as x, y pairs. The outline is the tile repeated side by side along
// x (each copy moved by the tile's width plus one), closed by a base under the whole row, and
// then reversed on request: a row of tiles running left to right over its base runs the wrong
// way (interior on the right) until it is.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "target.h"
#include "convert/clip.h"
#include "support/log.h"
#include "support/settings.h"

namespace fuzzclip {

// Keeps each run fast: outlines the cut at once cannot take get the ordinary splits, whose cost
// grows with the square of the corners.
constexpr size_t kMaxCorners = 2500;

inline std::string& log() {
    static std::string text;
    return text;
}

// The corner at b turns the wrong way: b lies right of the line a -> c by more than rounding.
inline bool reflex(Point2 a, Point2 b, Point2 c) {
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double cross = ux * vy - uy * vx;
    return cross < -1e-9 * std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
}

}  // namespace fuzzclip

inline void startClipTarget() {
    settingsReset();
    logReset();
}

inline int runClipTarget(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    settingsReset();
    logReset();
    fuzzclip::log().clear();
    gLog.capture = &fuzzclip::log();
    gSettings.verbosity = (control & 0x80) ? 4 : 0;

    const bool wide = control & 0x10;
    const size_t step = wide ? 4 : 2;
    std::vector<Point2> tile;
    for (size_t at = 1; at + step <= size; at += step) {
        if (wide) {
            tile.push_back({double(int16_t(data[at] | data[at + 1] << 8)),
                            double(int16_t(data[at + 2] | data[at + 3] << 8))});
        } else {
            tile.push_back({double(int8_t(data[at])), double(int8_t(data[at + 1]))});
        }
    }
    if (tile.empty()) return 0;
    if (control & 0x20) tile[tile.size() / 2].x = std::numeric_limits<double>::quiet_NaN();
    double lowX = tile[0].x, highX = tile[0].x, lowY = tile[0].y;
    for (Point2 p : tile) {
        lowX = std::fmin(lowX, p.x);
        highX = std::fmax(highX, p.x);
        lowY = std::fmin(lowY, p.y);
    }
    const int tiles = 1 + (control & 7);
    if (tile.size() * size_t(tiles) + 2 > fuzzclip::kMaxCorners) return 0;
    const double width = highX - lowX + 1;
    Area area;
    area.sector = 0;
    std::vector<Vertex> outline;
    for (int t = 0; t < tiles; ++t)
        for (Point2 p : tile) outline.push_back(Vertex{{p.x + t * width, p.y}, Surface{}});
    outline.push_back(Vertex{{lowX + tiles * width, lowY - 10}, Surface{}});
    outline.push_back(Vertex{{lowX, lowY - 10}, Surface{}});
    if (control & 0x08) std::reverse(outline.begin(), outline.end());
    if (control & 0x40)
        for (size_t i = 0; i < outline.size(); ++i) outline[i].side.texture = int32_t(i % 5) - 1;
    addShape(area, std::move(outline));

    const int result = areaClip(area);
    gLog.capture = nullptr;
    if (result != 0) return 0;
    for (const Shape& piece : area.shapes) {
        const std::vector<Vertex>& v = piece.vertices;
        const size_t n = v.size();
        if (n == 0) continue;
        if (n < 3) return fuzzFinding("a piece of fewer than 3 corners");
        for (size_t i = 0; i < n; ++i)
            if (fuzzclip::reflex(v[(i + n - 1) % n].pos, v[i].pos, v[(i + 1) % n].pos))
                return fuzzFinding("a piece with a reflex corner");
    }
    return 0;
}
