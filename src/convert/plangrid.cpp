#include "convert/plangrid.h"

#include <algorithm>
#include <cmath>

void gridInit(PlanGrid& grid, Box2 box, int count) {
    const double w = std::max(0.0, box.x2 - box.x1), h = std::max(0.0, box.y2 - box.y1);
    const double n = std::max(1, count);
    // About `count` cells: square ones of the mean area, but never so small that one side of
    // the box takes more than `count` of them (a long thin box).
    double cell = std::max({std::sqrt(w * h / n), std::max(w, h) / n, 1e-9});
    grid.x0 = box.x1;
    grid.y0 = box.y1;
    grid.cell = cell;
    const double extent = std::max({std::fabs(box.x1), std::fabs(box.x2), std::fabs(box.y1),
                                    std::fabs(box.y2), 1.0});
    grid.slack = 1e-6 * cell + 1e-9 * extent;
    grid.cols = std::max(1, static_cast<int>(std::floor(w / cell)) + 1);
    grid.rows = std::max(1, static_cast<int>(std::floor(h / cell)) + 1);
    const size_t cells = static_cast<size_t>(grid.cols) * static_cast<size_t>(grid.rows);
    grid.points.assign(cells, {});
    grid.edges.assign(cells, {});
}

namespace {

int cellIndex(double v, double origin, double cell, int count) {
    const double f = std::floor((v - origin) / cell);
    if (!(f >= 0.0)) return 0;  // below the box, or NaN
    if (f >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<int>(f);
}

}  // namespace

int gridColumn(const PlanGrid& grid, double x) {
    return cellIndex(x, grid.x0, grid.cell, grid.cols);
}

int gridRow(const PlanGrid& grid, double y) {
    return cellIndex(y, grid.y0, grid.cell, grid.rows);
}

void gridAddPoint(PlanGrid& grid, Point2 p, int id) {
    const size_t c = static_cast<size_t>(gridRow(grid, p.y)) * static_cast<size_t>(grid.cols) +
                     static_cast<size_t>(gridColumn(grid, p.x));
    grid.points[c].push_back(id);
}

void gridAddEdge(PlanGrid& grid, Point2 a, Point2 b, int id, int version) {
    std::vector<int> cells;
    gridSegmentCells(grid, a, b, cells);
    for (int c : cells) grid.edges[static_cast<size_t>(c)].emplace_back(id, version);
}

void gridSegmentCells(const PlanGrid& grid, Point2 a, Point2 b, std::vector<int>& cells) {
    cells.clear();
    const double s = grid.slack;
    // Walk the segment along its longer axis, one band of cells at a time; within a band the
    // segment spans the other axis between its values at the band's two ends.
    const bool alongX = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const double u0 = alongX ? a.x : a.y, u1 = alongX ? b.x : b.y;
    const double v0 = alongX ? a.y : a.x, v1 = alongX ? b.y : b.x;
    const double uLo = std::min(u0, u1), uHi = std::max(u0, u1);
    const double originU = alongX ? grid.x0 : grid.y0, originV = alongX ? grid.y0 : grid.x0;
    const int countU = alongX ? grid.cols : grid.rows, countV = alongX ? grid.rows : grid.cols;
    const int bandFirst = cellIndex(uLo - s, originU, grid.cell, countU);
    const int bandLast = cellIndex(uHi + s, originU, grid.cell, countU);
    const double slope = u1 != u0 ? (v1 - v0) / (u1 - u0) : 0.0;
    auto vAt = [&](double u) { return u1 != u0 ? v0 + (u - u0) * slope : v0; };
    for (int band = bandFirst; band <= bandLast; ++band) {
        // The part of the segment inside this band (the border bands reach out without end).
        double from = band == 0 ? uLo : originU + band * grid.cell;
        double to = band == countU - 1 ? uHi : originU + (band + 1) * grid.cell;
        from = std::clamp(from, uLo, uHi);
        to = std::clamp(to, uLo, uHi);
        const double va = vAt(from), vb = vAt(to);
        const int first = cellIndex(std::min(va, vb) - s, originV, grid.cell, countV);
        const int last = cellIndex(std::max(va, vb) + s, originV, grid.cell, countV);
        for (int other = first; other <= last; ++other) {
            const int col = alongX ? band : other, row = alongX ? other : band;
            cells.push_back(row * grid.cols + col);
        }
    }
}
