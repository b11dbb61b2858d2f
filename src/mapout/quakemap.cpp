#include "mapout/quakemap.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "support/area.h"
#include "support/geometry.h"
#include "support/prompts.h"
#include "support/settings.h"
#include "support/texname.h"
#include "platform/files.h"
#include "sectors/sectormap.h"
#include "support/log.h"

namespace {

constexpr const char* kEol = "\r\n";

Point2 roundedPoint(Point2 p) {
    return Point2{static_cast<double>(roundHalfAway(p.x)), static_cast<double>(roundHalfAway(p.y))};
}

// Chains of walls that run on almost one line: consecutive walls, each the only one to go on
// almost straight from the other's end, whose inner corners lie within kChordDistance of the
// line through the chain's ends, but not all on it. The compiler does not split a brush that
// reaches less than its margin (0.1 units) past a plane, so faces on such walls, a hair of an angle
// apart, let it lose the solid in the sliver between their planes (a leak where brushes meet
// there). Every vertical face on a wall of a chain is written on the chord instead: one plane
// through whole-unit points, shared by the brushes on either side. The chain's corners move at
// most by the compiler's margin, so brushes that meet them on other planes still meet them as the
// compiler sees it (a limit of 0.2 opened freedoom1 E4M3 at such a corner).
constexpr double kChordDistance = 0.1;
constexpr double kChordTurn = 0.0175;  // sine of the largest turn between walls of a chain (1 degree)
constexpr int kChordMaxWalls = 16;

struct ChordSegment {
    Point2 a, b;  // the wall
    Point2 from, to;  // the chord, in the same direction
    int chain = 0;
};

struct ChordTable {
    std::vector<ChordSegment> segments;
    std::vector<char> refused;  // per chain: some brush on it keeps its own edges, so all do
    std::unordered_map<int64_t, std::vector<int>> cells;  // kChordCell squares -> segments
};

constexpr double kChordCell = 64.0;

int64_t chordCellKey(int64_t cx, int64_t cy) {
    return int64_t((uint64_t(cx) << 32) ^ (uint64_t(cy) & 0xffffffffu));
}

ChordTable chordTable(const SectorMap& map) {
    ChordTable table;
    // The walls as undirected segments between whole-unit points, once each.
    struct Seg { int64_t p[2]; Point2 q[2]; };
    std::vector<Seg> segs;
    std::unordered_map<int64_t, std::vector<int>> atPoint;
    auto pointKey = [](int32_t x, int32_t y) {
        return int64_t((uint64_t(uint32_t(x)) << 32) | uint64_t(uint32_t(y)));
    };
    {
        std::unordered_map<int64_t, std::vector<int64_t>> seen;
        const int n = int(map.walls.size());
        for (int w = 0; w < n; ++w) {
            const Wall& a = map.walls[size_t(w)];
            if (a.pt2 < 0 || a.pt2 >= n) continue;
            const Wall& b = map.walls[size_t(a.pt2)];
            const int64_t ka = pointKey(a.x, a.y), kb = pointKey(b.x, b.y);
            if (ka == kb) continue;
            const int64_t lo = std::min(ka, kb), hi = std::max(ka, kb);
            std::vector<int64_t>& list = seen[lo];
            if (std::find(list.begin(), list.end(), hi) != list.end()) continue;
            list.push_back(hi);
            // The areas are in the output's axes by now (flipAxes), the walls still in the
            // model's, whose y runs the other way.
            Seg seg{{ka, kb}, {Point2{double(a.x), -double(a.y)}, Point2{double(b.x), -double(b.y)}}};
            atPoint[ka].push_back(int(segs.size()));
            atPoint[kb].push_back(int(segs.size()));
            segs.push_back(seg);
        }
    }
    // The one segment going on almost straight from segment i through its end e, or -1.
    auto onward = [&](int i, int e) {
        const Seg& s = segs[size_t(i)];
        const Point2 u = s.q[1 - e], v = s.q[e];
        const double dx = v.x - u.x, dy = v.y - u.y, len = std::hypot(dx, dy);
        int found = -1;
        for (int j : atPoint[s.p[e]]) {
            if (j == i) continue;
            const Seg& t = segs[size_t(j)];
            const Point2 w = t.p[0] == s.p[e] ? t.q[1] : t.q[0];
            const double ex = w.x - v.x, ey = w.y - v.y, len2 = std::hypot(ex, ey);
            if (dx * ex + dy * ey <= 0.0) continue;
            if (std::fabs(dx * ey - dy * ex) > kChordTurn * len * len2) continue;
            if (found >= 0) return -2;  // a fork: no chain through this point
            found = j;
        }
        return found;
    };
    std::vector<char> done(segs.size(), 0);
    for (int i = 0; i < int(segs.size()); ++i) {
        if (done[size_t(i)]) continue;
        // Walk both ways; every link must be the only one from both of its walls.
        std::vector<int> chain{i};
        std::vector<Point2> points{segs[size_t(i)].q[0], segs[size_t(i)].q[1]};
        bool ok = true;
        for (int dir = 0; dir < 2 && ok; ++dir) {
            int cur = i;
            int64_t end = segs[size_t(i)].p[dir == 0 ? 1 : 0];
            for (;;) {
                const Seg& c = segs[size_t(cur)];
                const int e = c.p[0] == end ? 0 : 1;
                const int next = onward(cur, e);
                if (next == -1) break;
                if (next < 0 || int(chain.size()) >= kChordMaxWalls ||
                    std::find(chain.begin(), chain.end(), next) != chain.end()) { ok = false; break; }
                const Seg& t = segs[size_t(next)];
                const int te = t.p[0] == end ? 0 : 1;
                if (onward(next, te) != cur) { ok = false; break; }
                const Point2 far = t.q[1 - te];
                if (dir == 0) chain.push_back(next), points.push_back(far);
                else chain.insert(chain.begin(), next), points.insert(points.begin(), far);
                end = t.p[1 - te];
                cur = next;
            }
        }
        for (int c : chain) done[size_t(c)] = 1;
        if (!ok || chain.size() < 2) continue;
        const Point2 A = points.front(), B = points.back();
        const double dx = B.x - A.x, dy = B.y - A.y, len = std::hypot(dx, dy);
        if (len <= 0.0) continue;
        double worst = 0.0;
        for (size_t k = 1; k + 1 < points.size(); ++k)
            worst = std::max(worst, std::fabs((points[k].x - A.x) * dy - (points[k].y - A.y) * dx) / len);
        if (worst == 0.0 || worst > kChordDistance) continue;
        const int chainIndex = int(table.refused.size());
        table.refused.push_back(0);
        for (size_t k = 0; k + 1 < points.size(); ++k) {
            const int index = int(table.segments.size());
            table.segments.push_back(ChordSegment{points[k], points[k + 1], A, B, chainIndex});
            const Point2 p = points[k], q = points[k + 1];
            const int64_t x0 = int64_t(std::floor(std::min(p.x, q.x) / kChordCell));
            const int64_t x1 = int64_t(std::floor(std::max(p.x, q.x) / kChordCell));
            const int64_t y0 = int64_t(std::floor(std::min(p.y, q.y) / kChordCell));
            const int64_t y1 = int64_t(std::floor(std::max(p.y, q.y) / kChordCell));
            if ((x1 - x0 + 1) * (y1 - y0 + 1) > 4096) continue;  // a wall that long keeps its own plane
            for (int64_t cx = x0; cx <= x1; ++cx)
                for (int64_t cy = y0; cy <= y1; ++cy) table.cells[chordCellKey(cx, cy)].push_back(index);
        }
    }
    return table;
}

// The chord a face on the edge S -> K (whole units, so lying on a wall is an exact test) stands
// on, written in the edge's direction; false when the edge lies on no wall of a chain.
bool chordOf(const ChordTable& table, Point2 s, Point2 k, Point2& from, Point2& to, int& chain) {
    if (table.segments.empty() || !(std::fabs(s.x) < 1e12 && std::fabs(s.y) < 1e12)) return false;
    const auto it = table.cells.find(chordCellKey(int64_t(std::floor(s.x / kChordCell)),
                                                  int64_t(std::floor(s.y / kChordCell))));
    if (it == table.cells.end()) return false;
    for (int index : it->second) {
        const ChordSegment& c = table.segments[size_t(index)];
        if (table.refused[size_t(c.chain)]) continue;
        const double dx = c.b.x - c.a.x, dy = c.b.y - c.a.y;
        if (!pointOnSegment(s, c.a, c.b) || !pointOnSegment(k, c.a, c.b)) continue;
        const double along = (k.x - s.x) * dx + (k.y - s.y) * dy;
        if (along == 0.0) continue;
        chain = c.chain;
        from = along > 0.0 ? c.from : c.to;
        to = along > 0.0 ? c.to : c.from;
        return true;
    }
    return false;
}

// What differs between the two flavours.
struct Flavour {
    std::string prefix;  // put before every named texture
    bool quake1;         // Quake II faces end with contents, surface flags and value
    const ChordTable* chords = nullptr;
};

Flavour makeFlavour(const std::string& texturePath, int quake1) {
    if (quake1) return {std::string(), true};
    return {texturePath + "/", false};
}

// "caulk" for a surface without texture. A reference that resolves to no name (or to an empty
// one) is treated the same way: an empty name would leave the face line without its texture
// field, which no map compiler can read.
// The name itself follows the output rule of the texture writers (game data may hold any byte),
// so it stays one field the compilers read and matches the extracted texture; a blank or control
// byte in the prefix (the user's texture path) is written as "_" too.
std::string textureName(const SectorMap& map, const Surface& surf, const Flavour& flavour) {
    if (surf.texture < 0) return "caulk";
    const char* name = mapName(map, surf.texture);
    if (!name || !*name) return "caulk";
    std::string token = flavour.prefix;
    for (char& ch : token)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7f) ch = '_';
    if (!token.empty() && (token[0] == '(' || token[0] == ')' || token[0] == '"')) token[0] = '_';
    return token + textureOutputName(name);
}

// The texture part of a face line: name, offsets (x, y), rotation and scales (x, y).
struct FaceTexture {
    std::string name;
    Point2 offset;
    double rotation;
    Point2 scale;
};

// A value the source's data made infinite or NaN (a huge offset or scale in a level text) has no
// number form a compiler reads; it is written as its neutral value instead.
double finiteOr(double value, double neutral) {
    return std::isfinite(value) ? value : neutral;
}

// ---- Texture mappings on faces ----
//
// The compiler projects a face's texture onto the axis plane nearest the face: of the six base
// axes (up, down, east, west, north, south, in that order) the first with the largest dot product
// with the face's normal gives two axis directions U and V, which the rotation turns (in their
// component plane) and the scales divide; then s = p . U' / scaleX + offsetX and
// t = p . V' / scaleY + offsetY. On the face, both the compiler's s, t and the mapping's are
// affine in (u, v) = (p . U, p . V); matching their coefficients gives rotation, scales and
// offsets.

struct BaseAxis {
    Point3 normal, u, v;
};

constexpr BaseAxis kBaseAxes[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   // floor
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  // ceiling
    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},   // west wall
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  // east wall
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // south wall
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // north wall
};

double dot3(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double component(const Point3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// The one non-zero component of a base axis vector: its index and its sign.
void axisOf(const Point3& v, int& index, double& sign) {
    index = v.x != 0 ? 0 : v.y != 0 ? 1 : 2;
    sign = component(v, index);
}

// A remainder in [0, size) when the size is known; the value itself otherwise.
double wrapped(double value, double size) {
    if (!(size > 0.0)) return value + 0.0;
    const double r = std::fmod(value, size);
    return (r < 0.0 ? r + size : r) + 0.0;  // + 0.0: never "-0"
}

// Snaps an angle in degrees lying within a hair of a multiple of 90 onto it: the compiler takes
// 0, 90, 180 and 270 exactly, without the rounding of its sine and cosine.
double snappedAngle(double degrees) {
    const double quarter = std::round(degrees / 90.0) * 90.0;
    return std::fabs(degrees - quarter) < 1e-9 ? quarter : degrees;
}

// The least share of a mapping row's gradient that its rate on a face may keep.
constexpr double kLeastRate = 1e-3;

// The face's placement from the mapping `m`, for the face through the three written points
// (normal (p0 - p1) x (p2 - p1), as the compiler takes it). False when the face has no normal
// or the mapping gives no texture direction on it: the surface's own fields are written then.
bool mappedTexture(const TexMapping& m, const Point3 (&p)[3], FaceTexture& tex) {
    const Point3 a{p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z};
    const Point3 b{p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z};
    Point3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const double length = std::sqrt(dot3(n, n));
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    n = Point3{n.x / length, n.y / length, n.z / length};

    int best = 0;
    double bestDot = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double d = dot3(n, kBaseAxes[i].normal);
        if (d > bestDot) bestDot = d, best = i;
    }
    int su = 0, sv = 0;
    double signU = 1.0, signV = 1.0;
    axisOf(kBaseAxes[best].u, su, signU);
    axisOf(kBaseAxes[best].v, sv, signV);
    const int sw = 3 - su - sv;  // the axis the projection drops
    const double nw = component(n, sw);
    if (nw == 0.0) return false;
    const double d = dot3(n, p[1]);

    // On the face, p[sw] = (d - n[su] p[su] - n[sv] p[sv]) / nw with p[su] = signU u and
    // p[sv] = signV v: each mapping row becomes (du, dv, d0) over (u, v).
    auto onFace = [&](const double* row, double& du, double& dv, double& d0) {
        const double r[3] = {row[0], row[1], row[2]};
        du = signU * (r[su] - r[sw] * component(n, su) / nw);
        dv = signV * (r[sv] - r[sw] * component(n, sv) / nw);
        d0 = row[3] + r[sw] * d / nw;
    };
    double Su, Sv, S0, Tu, Tv, T0;
    onFace(m.s, Su, Sv, S0);
    onFace(m.t, Tu, Tv, T0);

    // The compiler's coefficients: Su = c / sx, Sv = k sn / sx, Tu = -k sn / sy, Tv = c / sy with
    // k = signU signV, c and sn the rotation's cosine and sine.
    const double k = signU * signV;
    // A face all but perpendicular to the mapping's direction (a surface handed on to a short
    // edge across its wall) would need a scale beyond any texel the compiler accepts; it rather
    // keeps the surface's own fields. On any face at most 45 degrees from its projection plane,
    // the mapping's own rate stays above 0.7 of its gradient.
    const double gradS = std::sqrt(m.s[0] * m.s[0] + m.s[1] * m.s[1] + m.s[2] * m.s[2]);
    const double gradT = std::sqrt(m.t[0] * m.t[0] + m.t[1] * m.t[1] + m.t[2] * m.t[2]);
    const double rateS = std::hypot(Su, Sv);
    if (!(rateS > kLeastRate * gradS) || !std::isfinite(rateS)) return false;
    double c = Su / rateS, sn = k * Sv / rateS, scaleX = 1.0 / rateS;
    // A rotation beyond a quarter turn either way is the same placement with both scales negated;
    // the smaller one reads better.
    if (c < 0.0) c = -c, sn = -sn, scaleX = -scaleX;
    const double across = (-k * sn) * Tu + c * Tv;  // t's rate across the rotated s direction
    if (!(std::fabs(across) > kLeastRate * gradT) || !std::isfinite(across)) return false;
    const double scaleY = 1.0 / across;
    // Most faces (flats, walls along an axis) need no turn: no arc tangent for them.
    const double angle = sn == 0.0 ? 0.0 : snappedAngle(std::atan2(sn, c) * 180.0 / geomPi);
    tex.rotation = angle == 0.0 ? 0.0 : angle;  // no "-0"
    tex.scale = Point2{scaleX, scaleY};
    tex.offset = Point2{wrapped(S0, m.width), wrapped(T0, m.height)};
    return true;
}

FaceTexture faceTexture(const SectorMap& map, const Surface& surf, const Point3 (&points)[3],
                        const Flavour& flavour) {
    FaceTexture tex{textureName(map, surf, flavour),
                    Point2{finiteOr(surf.offsetX, 0.0), finiteOr(surf.offsetY, 0.0)},
                    std::floor(finiteOr(surf.rotation, 0.0) * 100.0) / 100.0,
                    Point2{finiteOr(surf.scaleX, 1.0), finiteOr(surf.scaleY, 1.0)}};
    // Without a mapping the rotation is floored to two decimals, as the format always had it.
    const TexMapping* m = mapMapping(map, surf);
    FaceTexture placed{std::string(), tex.offset, tex.rotation, tex.scale};
    if (m && mappedTexture(*m, points, placed) && std::isfinite(placed.offset.x) &&
        std::isfinite(placed.offset.y) && std::isfinite(placed.rotation)) {
        tex.offset = placed.offset;
        tex.rotation = placed.rotation;
        tex.scale = placed.scale;
    }
    return tex;
}

// The points as the line writes them: rounded half away from zero.
Point3 writtenPoint(const Point3& p) {
    return Point3{static_cast<double>(roundHalfAway(p.x)), static_cast<double>(roundHalfAway(p.y)),
                  static_cast<double>(roundHalfAway(p.z))};
}

// ---- Face line text ----
//
// Face lines are most of a map file, so they are built directly rather than through the log's
// formatter, with the same number forms: coordinates are the whole numbers of the rounded points;
// texture numbers that are whole print as integers ("-0" kept), others with 12 significant
// digits, which keeps a texel within a millionth of a texel at the far end of the largest level.

void appendInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendNumber(std::string& out, double v) {
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        if (v == 0.0) {
            out += std::signbit(v) ? "-0" : "0";
        } else {
            appendInt(out, static_cast<long long>(v));
        }
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 12);
    out.append(buf, r.ptr);
}

void appendPoint(std::string& out, const Point3& p) {
    out += "( ";
    appendInt(out, static_cast<long long>(p.x));
    out += ' ';
    appendInt(out, static_cast<long long>(p.y));
    out += ' ';
    appendInt(out, static_cast<long long>(p.z));
    out += " ) ";
}

// The texture part of a face line, after its points: name, offsets, rotation, scales and, for
// Quake II, contents, surface flags and value.
void appendTexture(std::string& out, const FaceTexture& tex, const Surface& surf,
                   const Flavour& flavour) {
    out += tex.name;
    for (double v : {tex.offset.x, tex.offset.y, tex.rotation, tex.scale.x, tex.scale.y}) {
        out += ' ';
        appendNumber(out, v);
    }
    if (!flavour.quake1) {
        out += " 0 ";
        appendInt(out, surf.flags);
        out += " 0";
    }
}

std::string planeLine(const SectorMap& map, const AreaPlane& plane, const Flavour& flavour) {
    const Point3 points[3] = {writtenPoint(plane.pts[0]), writtenPoint(plane.pts[1]),
                              writtenPoint(plane.pts[2])};
    const FaceTexture tex = faceTexture(map, plane.surf, points, flavour);
    std::string line;
    line.reserve(96);
    for (const Point3& p : points) appendPoint(line, p);
    appendTexture(line, tex, plane.surf, flavour);
    return line;
}

// The vertical face through the edge S -> K (whole units), written as the points (K, 1), (S, 1),
// (S, 0); the surface is the one of vertex s.
void appendSideLine(std::string& out, const SectorMap& map, const Vertex& s, Point2 ss, Point2 ks,
                    const Flavour& flavour) {
    const Point3 points[3] = {{ks.x, ks.y, 1.0}, {ss.x, ss.y, 1.0}, {ss.x, ss.y, 0.0}};
    const FaceTexture tex = faceTexture(map, s.side, points, flavour);
    for (const Point3& p : points) appendPoint(out, p);
    appendTexture(out, tex, s.side, flavour);
}

// The edges of a brush's sides, S -> K each in writing order, moved onto the chords of the chains
// of almost straight walls they lie on (ChordTable); `chains` lists those chains. False, with the
// edges kept, when two of them fall on one chord (its corner between them would vanish, and with
// it one wall's texture) or when moving them would shift a corner by more than half a unit or
// turn an edge round: then no brush may move onto those chords (refuseChords).
bool chordEdges(const ChordTable* table, std::vector<Point2>& ss, std::vector<Point2>& ks,
                std::vector<int>& chains) {
    chains.clear();
    if (!table || table->segments.empty()) return true;
    const size_t n = ss.size();
    std::vector<Point2> ns = ss, nk = ks;
    bool moved = false;
    for (size_t t = 0; t < n; ++t) {
        Point2 from, to;
        int chain = -1;
        if (!chordOf(*table, ss[t], ks[t], from, to, chain)) continue;
        if (std::find(chains.begin(), chains.end(), chain) != chains.end()) return false;
        chains.push_back(chain);
        ns[t] = from, nk[t] = to, moved = true;
    }
    if (!moved) return true;
    // Edge t + 1 ends where edge t starts: the new corner is where their new lines cross.
    auto corner = [&](size_t t, size_t u, Point2& at) {
        const double ax = nk[t].x - ns[t].x, ay = nk[t].y - ns[t].y;
        const double bx = nk[u].x - ns[u].x, by = nk[u].y - ns[u].y;
        const double den = ax * by - ay * bx;
        if (std::fabs(den) < 1e-9 * std::hypot(ax, ay) * std::hypot(bx, by)) return false;
        const double r = ((ns[u].x - ns[t].x) * by - (ns[u].y - ns[t].y) * bx) / den;
        at = Point2{ns[t].x + ax * r, ns[t].y + ay * r};
        return std::isfinite(at.x) && std::isfinite(at.y);
    };
    std::vector<Point2> start(n);  // the new corner at the start of edge t
    for (size_t t = 0; t < n; ++t) {
        const size_t u = (t + 1) % n;
        if (!corner(t, u, start[t])) return false;
        if (std::hypot(start[t].x - ss[t].x, start[t].y - ss[t].y) > 0.5) return false;
    }
    for (size_t t = 0; t < n; ++t) {
        const Point2 end = start[(t + n - 1) % n];
        const double dx = end.x - start[t].x, dy = end.y - start[t].y;
        const double ox = ks[t].x - ss[t].x, oy = ks[t].y - ss[t].y;
        if (dx * ox + dy * oy <= 0.0 || std::hypot(dx, dy) < 0.05) return false;
    }
    ss = ns, ks = nk;
    return true;
}

void appendLine(std::string& out, const std::string& line) {
    out += line;
    out += kEol;
}

// A Quake I brush above a sky ceiling (or below a sky floor) must be all sky: the compiler
// takes a brush's contents from its faces, and sky contents only from sky textures. The surface
// every face of such a brush takes, or null.
const Surface* skyOverride(const Area& area, const Flavour& flavour) {
    if (!flavour.quake1) return nullptr;
    if (area.bottom.surf.flags & SurfaceSky) return &area.bottom.surf;
    if (area.top.surf.flags & SurfaceSky) return &area.top.surf;
    return nullptr;
}

// The Quake II surface flags from which the compiler derives a face's contents: translucency
// (0x10, 0x20) and alpha test make a window, hint (0x100) and skip (0x200) make it empty. The
// compiler takes one brush's contents from its faces and warns when they disagree.
constexpr int32_t kContentFlags = 0x10 | 0x20 | 0x100 | 0x200 | SurfaceAlphaTest;

// The content flags of any face of the brush of `shape` in `area`, which every face of that
// brush then carries: a mask's hidden faces (caulk) would otherwise be solid beside its
// alpha-tested faces. Quake I takes contents from texture names alone: 0 there.
int32_t brushContentFlags(const Area& area, const Shape& shape, const Flavour& flavour) {
    if (flavour.quake1) return 0;
    int32_t flags = (area.top.surf.flags | area.bottom.surf.flags) & kContentFlags;
    for (const Vertex& v : shape.vertices) flags |= v.side.flags & kContentFlags;
    return flags;
}

// True for a surface Quake I draws as sky: its written name starts with "sky" (any case).
bool skyNamed(const SectorMap& map, const Surface& surf) {
    if (surf.texture < 0) return false;
    const char* name = mapName(map, surf.texture);
    return name && (name[0] | 0x20) == 's' && name[1] && (name[1] | 0x20) == 'k' && name[2] &&
           (name[2] | 0x20) == 'y';
}

// Quake I: a brush whose only named faces show the sky (a wall textured with the sky's picture)
// is written all sky, its hidden faces too, so that the compiler gives it sky contents without a
// mixed-contents warning. The sky surface its faces take, or null.
const Surface* skyNamedBrush(const SectorMap& map, const Area& area, const Shape& shape, const Flavour& flavour) {
    if (!flavour.quake1) return nullptr;
    const Surface* sky = nullptr;
    auto visit = [&](const Surface& surf) {
        if (skyNamed(map, surf)) {
            if (!sky) sky = &surf;
            return true;
        }
        const char* name = surf.texture < 0 ? nullptr : mapName(map, surf.texture);
        return !name || !*name;  // caulk
    };
    bool only = visit(area.top.surf) && visit(area.bottom.surf);
    for (const Vertex& v : shape.vertices) only = only && visit(v.side);
    return only ? sky : nullptr;
}

// One brush: comment, the two plane lines, then the side lines from the edge (n-2 -> n-1) down
// to (0 -> 1) and last (n-1 -> 0).
// The edges of a shape's side faces, S -> K, in the order they are written.
void shapeEdges(const Shape& shape, std::vector<Point2>& ss, std::vector<Point2>& ks) {
    const int n = static_cast<int>(shape.vertices.size());
    ss.assign(size_t(n), Point2{});
    ks.assign(size_t(n), Point2{});
    for (int t = 0; t < n; ++t) {
        ks[size_t(t)] = roundedPoint(shape.vertices[n - 1 - t].pos);
        ss[size_t(t)] = roundedPoint(shape.vertices[(2 * n - t - 2) % n].pos);
    }
}

// Every brush on a chord moves onto it or none does, else the brushes on either side would no
// longer meet: the chains some brush cannot move onto are refused, until no brush refuses more.
void refuseChords(const SectorMap& map, ChordTable& table) {
    std::vector<Point2> ss, ks;
    std::vector<int> chains;
    for (bool changed = true; changed;) {
        changed = false;
        for (const Area& area : map.areas)
            for (const Shape& shape : area.shapes) {
                if (shape.vertices.size() < 3) continue;
                shapeEdges(shape, ss, ks);
                if (chordEdges(&table, ss, ks, chains)) continue;
                for (int c : chains)
                    if (!table.refused[size_t(c)]) table.refused[size_t(c)] = 1, changed = true;
            }
    }
}

void appendBrush(std::string& out, const SectorMap& map, const Area& area, const Shape& shape,
                 int brush, const std::string& topLine, const std::string& bottomLine,
                 const Flavour& flavour) {
    appendLine(out, logFormat("// sector[%i], brush[%i]", area.sector, brush));
    appendLine(out, "{");
    const Surface* sky = skyOverride(area, flavour);
    const Surface* skyWall = sky ? nullptr : skyNamedBrush(map, area, shape, flavour);
    const int32_t contents = brushContentFlags(area, shape, flavour);
    if (contents == 0 && !skyWall) {
        appendLine(out, topLine);
        appendLine(out, bottomLine);
    } else {
        AreaPlane top = area.top, bottom = area.bottom;
        if (skyWall) top.surf = bottom.surf = *skyWall;
        top.surf.flags |= contents;
        bottom.surf.flags |= contents;
        appendLine(out, planeLine(map, top, flavour));
        appendLine(out, planeLine(map, bottom, flavour));
    }
    if (skyWall) sky = skyWall;
    const int n = static_cast<int>(shape.vertices.size());
    std::vector<Point2> ss, ks;
    std::vector<int> chains;
    shapeEdges(shape, ss, ks);
    chordEdges(flavour.chords, ss, ks, chains);
    for (int t = 0; t < n; ++t) {
        Vertex s = shape.vertices[(2 * n - t - 2) % n];
        // A face that already shows a sky texture (a wall named like the sky) keeps its own.
        if (sky && !skyNamed(map, s.side)) s.side = *sky;
        s.side.flags |= contents;
        appendSideLine(out, map, s, ss[size_t(t)], ks[size_t(t)], flavour);
        out += kEol;
    }
    appendLine(out, "}");
}

std::string printfText(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Further key/value pairs; quotes and line ends, which the file cannot hold inside a value, become
// blanks.
void appendKeys(std::string& out, const std::vector<EntityKey>& keys) {
    auto clean = [](std::string text) {
        for (char& c : text)
            if (c == '"' || c == '\r' || c == '\n') c = ' ';
        return text;
    };
    for (const EntityKey& k : keys) appendLine(out, "\"" + clean(k.key) + "\" \"" + clean(k.value) + "\"");
}

void appendEntity(std::string& out, const SectorMap& map, const Entity& entity, int number) {
    const char* classname = mapName(map, entity.classname);
    appendLine(out, "// entity " + std::to_string(number));
    appendLine(out, "{");
    appendLine(out, std::string("\"classname\" \"") + (classname ? classname : "") + "\"");
    appendLine(out, "\"angle\" \"" + printfText("%.7g", entity.angle) + "\"");
    appendLine(out, "\"origin\" \"" + numberForm(entity.x) + " " + numberForm(entity.y) + " " +
                        numberForm(entity.z) + "\"");
    if (entity.spawnflags != 0) appendLine(out, "\"spawnflags\" \"" + std::to_string(entity.spawnflags) + "\"");
    appendKeys(out, entity.keys);
    appendLine(out, "}");
}

int areaCount(const SectorMap& map) {
    return std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size()));
}

int entityCount(const SectorMap& map) {
    return std::clamp(map.numEntities, 0, static_cast<int>(map.entities.size()));
}

// ---- Making shapes ready for the file ----
//
// The file holds whole units and every brush must be a convex solid, so before writing, each
// shape is cleaned, checked, and put on the whole units that its side lines will show.

double cross(Point2 a, Point2 b, Point2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// True for a simple convex outline whose interior lies right of every edge, the orientation of
// shapes after the axis flip: every corner turns right and the edges turn once around in all.
bool convexClockwise(const Shape& shape) {
    const std::vector<Vertex>& v = shape.vertices;
    const size_t n = v.size();
    if (n < 3) return false;
    double turning = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = v[i].pos, b = v[(i + 1) % n].pos, c = v[(i + 2) % n].pos;
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return false;
        const double turn = cross(a, b, c);
        if (!(turn < 0.0)) return false;
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        turning += std::atan2(turn, dot);
    }
    return turning > -3.0 * geomPi;  // once around is -2 pi; a star that winds twice, -4 pi
}

// The plane as its line writes it: points rounded, normal (p0 - p1) x (p2 - p1).
struct WrittenPlane {
    Point3 p1, normal;
};

WrittenPlane writtenPlane(const AreaPlane& plane) {
    Point3 p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = Point3{static_cast<double>(roundHalfAway(plane.pts[i].x)),
                      static_cast<double>(roundHalfAway(plane.pts[i].y)),
                      static_cast<double>(roundHalfAway(plane.pts[i].z))};
    }
    const Point3 u{p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z};
    const Point3 w{p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z};
    return {p[1], Point3{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x}};
}

// Height of a non-vertical plane above the point `at`.
double heightAbove(const WrittenPlane& plane, Point2 at) {
    const Point3& n = plane.normal;
    return plane.p1.z - (n.x * (at.x - plane.p1.x) + n.y * (at.y - plane.p1.y)) / n.z;
}

// True when the area's top plane faces up, its bottom plane faces down, and the top lies above
// the bottom at every corner of the shape: the prism between them is a solid with a face on
// every plane.
bool planesEncloseShape(const Area& area, const Shape& shape) {
    const WrittenPlane top = writtenPlane(area.top), bottom = writtenPlane(area.bottom);
    if (!(top.normal.z > 0.0) || !(bottom.normal.z < 0.0)) return false;
    for (const Vertex& v : shape.vertices) {
        if (!(heightAbove(top, v.pos) > heightAbove(bottom, v.pos))) return false;
    }
    return true;
}

// A corner whose edges lie within this angle (radians) of running straight on, or of folding
// back, gives side faces that map compilers cannot tell apart or cannot close: the brush would
// lose a face or come out flat. Only corners on edges thousands of times longer than the corner
// is wide come so close; every corner of an ordinary level is far wider.
constexpr double kLeastTurn = 1e-4;

// True when the corner at b, between a -> b and b -> c, turns right (into a shape whose interior
// lies right of its edges) and its sine is at least kLeastTurn.
bool turnsRight(Point2 a, Point2 b, Point2 c) {
    const double turn = cross(a, b, c);
    if (!(turn < 0.0)) return false;
    const double ux = b.x - a.x, uy = b.y - a.y, wx = c.x - b.x, wy = c.y - b.y;
    return -turn >= kLeastTurn * std::hypot(ux, uy) * std::hypot(wx, wy);
}

// Puts the corners on whole units and removes what that rounding breaks: corners that now
// coincide or run straight on (cleanShape), and corners of thin slivers that now turn against
// the outline; and corners all but straight or all but folded back (kLeastTurn). A removed
// corner hands its side surface on as cleanShape does. A shape left without area is emptied.
void roundShape(Shape& shape) {
    std::vector<Vertex>& v = shape.vertices;
    for (Vertex& corner : v) corner.pos = roundedPoint(corner.pos);
    if (!cleanShape(shape)) return;
    for (bool removed = true; removed && v.size() >= 3;) {
        removed = false;
        const size_t n = v.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t prev = (i + n - 1) % n;
            if (turnsRight(v[prev].pos, v[i].pos, v[(i + 1) % n].pos)) continue;
            if (v[prev].side.texture == -1) v[prev].side = v[i].side;
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
            break;
        }
    }
    cleanShape(shape);  // empties a shape left with fewer than 3 corners
}

// False when the value rounds beyond the whole numbers the file holds: the specifiers clamp it
// to the 32-bit range, which would move a corner or tilt a plane. (NaN is left to the solid
// test.)
bool fitsFile(double v) {
    return !(v <= static_cast<double>(INT_MIN) - 0.5 || v >= static_cast<double>(INT_MAX) + 0.5);
}

bool planeFitsFile(const AreaPlane& plane) {
    for (const Point3& p : plane.pts) {
        if (!fitsFile(p.x) || !fitsFile(p.y) || !fitsFile(p.z)) return false;
    }
    return true;
}

bool shapeFitsFile(const Shape& shape) {
    for (const Vertex& v : shape.vertices) {
        if (!fitsFile(v.pos.x) || !fitsFile(v.pos.y)) return false;
    }
    return true;
}

// Makes every shape ready for the file and returns the number of shapes whose corner count
// changed. A shape that is not a convex solid even before rounding (broken input that slipped
// through the conversion) is left out with a warning instead of being written as a broken brush,
// and so is a shape with a corner or a plane point beyond the whole numbers the file holds (a
// huge scale), which clamping would distort.
int prepareShapes(SectorMap& map) {
    int changed = 0;
    const int areas = areaCount(map);
    for (int a = 0; a < areas; ++a) {
        Area& area = map.areas[a];
        const bool planesFit = planeFitsFile(area.top) && planeFitsFile(area.bottom);
        for (size_t i = 0; i < area.shapes.size(); ++i) {
            Shape& shape = area.shapes[i];
            const size_t before = shape.vertices.size();
            if (!shape.vertices.empty() && !(planesFit && shapeFitsFile(shape))) {
                logPrint(-3, "Sector[%i]: shape %i lies beyond the file's coordinate range, left out",
                         area.sector, static_cast<int>(i));
                shape.vertices.clear();
            } else if (cleanShape(shape)) {
                if (convexClockwise(shape)) roundShape(shape);
                if (!shape.vertices.empty() &&
                    !(convexClockwise(shape) && planesEncloseShape(area, shape))) {
                    logPrint(-3, "Sector[%i]: shape %i is not a convex solid, left out",
                             area.sector, static_cast<int>(i));
                    shape.vertices.clear();
                }
            }
            if (shape.vertices.size() != before) ++changed;
        }
    }
    return changed;
}

// The brushes of the areas `list`, numbered on from `brush`.
void appendAreaBrushes(std::string& out, const SectorMap& map, const std::vector<int>& list,
                       int& brush, const Flavour& flavour) {
    for (int a : list) {
        const Area& area = map.areas[a];
        if (area.shapes.empty()) continue;
        AreaPlane top = area.top, bottom = area.bottom;
        if (const Surface* sky = skyOverride(area, flavour)) top.surf = bottom.surf = *sky;
        const std::string topLine = planeLine(map, top, flavour);
        const std::string bottomLine = planeLine(map, bottom, flavour);
        for (const Shape& shape : area.shapes) {
            // Fewer than 3 corners cannot bound a solid; cleaned shapes never have 1 or 2.
            if (shape.vertices.size() < 3) continue;
            appendBrush(out, map, area, shape, brush, topLine, bottomLine, flavour);
            ++brush;
        }
    }
}

}  // namespace

int prepareQuakeMap(SectorMap& map) { return prepareShapes(map); }

std::string quakeMapText(const std::string& texturePath, const SectorMap& map, int quake1) {
    Flavour flavour = makeFlavour(texturePath, quake1);
    ChordTable chords = chordTable(map);
    refuseChords(map, chords);
    flavour.chords = &chords;
    std::string out;
    appendLine(out, "// entity 0");
    appendLine(out, "{");
    appendLine(out, "\"classname\" \"worldspawn\"");
    // Only a named texture WAD is listed: the compiler would look for a file named ".wad".
    if (quake1 && !texturePath.empty()) appendLine(out, "\"wad\" \"" + texturePath + ".wad\"");
    appendKeys(out, map.worldKeys);

    // The areas of the world (slot 0) and of each brush entity (slot e + 1), in their order; an
    // area naming no entity of the map belongs to the world.
    const int entities = entityCount(map);
    std::vector<std::vector<int>> owned(static_cast<size_t>(entities) + 1);
    for (int a = 0; a < areaCount(map); ++a) {
        const int32_t e = map.areas[a].entity;
        const bool brushEntity = e >= 0 && e < entities && map.entities[e].brushes;
        owned[brushEntity ? static_cast<size_t>(e) + 1 : 0].push_back(a);
    }
    int brush = 0;
    appendAreaBrushes(out, map, owned[0], brush, flavour);
    appendLine(out, "}");

    for (int e = 0; e < entities; ++e) {
        const Entity& entity = map.entities[e];
        if (!entity.brushes) {
            appendEntity(out, map, entity, e + 1);
            continue;
        }
        // A brush entity whose brushes all fell away is left out: the compiler and the game
        // take a brush entity without brushes for an error.
        bool solid = false;
        for (int a : owned[static_cast<size_t>(e) + 1])
            for (const Shape& shape : map.areas[a].shapes) solid |= shape.vertices.size() >= 3;
        if (!solid) continue;
        const char* classname = mapName(map, entity.classname);
        appendLine(out, "// entity " + std::to_string(e + 1));
        appendLine(out, "{");
        appendLine(out, std::string("\"classname\" \"") + (classname ? classname : "") + "\"");
        if (entity.spawnflags != 0) appendLine(out, "\"spawnflags\" \"" + std::to_string(entity.spawnflags) + "\"");
        appendKeys(out, entity.keys);
        appendAreaBrushes(out, map, owned[static_cast<size_t>(e) + 1], brush, flavour);
        appendLine(out, "}");
    }
    return out;
}

int writeQuakeMap(const std::string& target, const std::string& texturePath, SectorMap& map,
                  int quake1) {
    logPrint(0, "[[writeQuakeMap]]");
    if (confirmReplace(target, gSettings.flags, FlagReplace) == 0) {
        logPrint(0, "//");
        return 1;
    }
    logPrint(0, quake1 ? "mapFormat: Quake I" : "mapFormat: Quake II");
    if (map.numAreas == 0) {
        logPrint(-2, "No area to write//");
        return -1;
    }
    const int cleaned = prepareQuakeMap(map);
    if (cleaned != 0) logPrint(0, "Cleaned %i brushes", cleaned);
    // Names the output rule changes, once each, as the texture writers report their files.
    for (uint32_t n = 0; n < map.names.count; ++n)
        if (const char* name = listGet(map.names, static_cast<int>(n)))
            if (textureOutputName(name) != name)
                logPrint(0, "Texture %s written as %s", name, textureOutputName(name));

    // The whole text is built first and written through a temporary file, so the target is
    // either the complete new map or whatever stood there before.
    const int status = fileWriteAtomic(target, quakeMapText(texturePath, map, quake1));
    if (status == -1) {
        logPrint(-2, "Can't open %s (write)", target);
    } else if (status != 0) {
        logPrint(-2, "Can't write %s", target);
    }
    logPrint(0, "//");
    return status == 0 ? 0 : -1;
}
