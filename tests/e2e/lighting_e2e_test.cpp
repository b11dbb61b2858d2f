// Light, measured with the real tool chain: a written level goes through qbsp, vis and light
// (the `light-check` script beside the compiler), and the lightmap bytes of the compiled BSP are
// read here, luxel by luxel, with every floor luxel placed in the source sector that holds it
// (worked out from the source data, not by the program). The mean per sector must rise with the
// source's brightness (rank correlation 0.8 or more), no sector the source shows at half light
// or more may come out darker than a fifth of the brightest, and sectors of one brightness come
// out alike whatever their size and shape, as the source lights them. Both targets. Skipped
// when the tools are not at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/buildwriter.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/waddir.h"
#include "maps/buildmap.h"
#include "../../tools/samplemap.h"

namespace fs = std::filesystem;

const std::string kBinary = TESS_BINARY;

namespace {

std::string lightCheckScript() {
    std::error_code ec;
    if (const char* env = std::getenv("TESS_LIGHT_CHECK"); env && *env)
        return fs::is_regular_file(env, ec) ? std::string(env) : std::string();
    const fs::path beside = fs::path(TESS_SOURCE_DIR) / ".." / "shared" / "tools" / "light-check";
    return fs::is_regular_file(beside, ec) ? beside.lexically_normal().string() : std::string();
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

template <typename T>
T at(const std::vector<uint8_t>& d, size_t offset) {
    T v{};
    if (offset + sizeof(T) <= d.size()) std::memcpy(&v, d.data() + offset, sizeof(T));
    return v;
}

struct Luxel {
    double x, y, z;
    double value;  // mean of its colour bytes
};

// Where a BSP keeps what the luxel reader needs: lump numbers, record sizes and field offsets.
// Quake II (IBSP 38): 19 lumps after magic and version, RGB luxels. Quake I (version 29, or
// "BSP2" with 32-bit face and edge fields): 15 lumps after the version, one byte per luxel.
struct BspLayout {
    size_t lumps;  // offset of the lump directory
    int planes, vertexes, texinfo, faces, lighting, edges, surfedges;
    size_t texinfoSize, faceSize, edgeSize;
    bool wide;          // BSP2: every face and edge field 32 bits
    int bytesPerLuxel;  // 3 (RGB) or 1
};

bool bspLayout(const std::vector<uint8_t>& d, BspLayout& l) {
    if (d.size() >= 8 && std::memcmp(d.data(), "IBSP", 4) == 0) {
        l = {8, 1, 2, 5, 6, 7, 11, 12, 76, 20, 4, false, 3};
        return d.size() >= 8 + 19 * 8;
    }
    if (d.size() < 4 + 15 * 8) return false;
    const bool bsp2 = std::memcmp(d.data(), "BSP2", 4) == 0;
    if (!bsp2 && at<int32_t>(d, 0) != 29) return false;
    l = {4, 1, 3, 6, 7, 8, 12, 13, 40, size_t(bsp2 ? 28 : 20), size_t(bsp2 ? 8 : 4), bsp2, 1};
    return true;
}

// The luxels of every upward-facing face: each face's lightmap is (ceil(max s / 16) -
// floor(min s / 16) + 1) x (the same in t) samples from its offset, a sample's place on the face
// found from its s and t.
std::vector<Luxel> floorLuxels(const std::vector<uint8_t>& d) {
    std::vector<Luxel> out;
    BspLayout L;
    if (!bspLayout(d, L)) return out;
    auto lump = [&](int i, size_t& off, size_t& len) {
        off = size_t(at<int32_t>(d, L.lumps + 8 * size_t(i)));
        len = size_t(at<int32_t>(d, L.lumps + 4 + 8 * size_t(i)));
    };
    size_t pOff, pLen, vOff, vLen, tOff, tLen, fOff, fLen, lOff, lLen, eOff, eLen, sOff, sLen;
    lump(L.planes, pOff, pLen), lump(L.vertexes, vOff, vLen), lump(L.texinfo, tOff, tLen), lump(L.faces, fOff, fLen);
    lump(L.lighting, lOff, lLen), lump(L.edges, eOff, eLen), lump(L.surfedges, sOff, sLen);
    const size_t bpl = size_t(L.bytesPerLuxel);
    for (size_t f = fOff; f + L.faceSize <= fOff + fLen; f += L.faceSize) {
        // plane, side, first edge, edge count, texinfo, 4 styles, light offset
        const size_t plane = L.wide ? size_t(at<int32_t>(d, f)) : at<uint16_t>(d, f);
        const int side = L.wide ? at<int32_t>(d, f + 4) : at<int16_t>(d, f + 2);
        const int32_t firstEdge = at<int32_t>(d, f + (L.wide ? 8 : 4));
        const int edges = L.wide ? at<int32_t>(d, f + 12) : at<int16_t>(d, f + 8);
        const size_t texinfo = L.wide ? size_t(at<int32_t>(d, f + 16)) : size_t(at<uint16_t>(d, f + 10));
        const int32_t light = at<int32_t>(d, f + L.faceSize - 4);
        if (light < 0) continue;
        double n[3], dist = at<float>(d, pOff + 20 * plane + 12);
        for (int k = 0; k < 3; ++k) n[k] = at<float>(d, pOff + 20 * plane + 4 * size_t(k));
        if (side) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2], dist = -dist;
        if (n[2] < 0.7) continue;
        double vec[2][4];
        for (int a = 0; a < 2; ++a)
            for (int k = 0; k < 4; ++k) vec[a][k] = at<float>(d, tOff + L.texinfoSize * texinfo + 16 * size_t(a) + 4 * size_t(k));
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (int e = 0; e < edges; ++e) {
            const int32_t se = at<int32_t>(d, sOff + 4 * size_t(firstEdge + e));
            const size_t edge = eOff + L.edgeSize * size_t(std::abs(se));
            const size_t half = L.edgeSize / 2;
            const size_t at0 = se >= 0 ? edge : edge + half;
            const size_t v = L.wide ? size_t(at<uint32_t>(d, at0)) : size_t(at<uint16_t>(d, at0));
            double p[3];
            for (int k = 0; k < 3; ++k) p[k] = at<float>(d, vOff + 12 * v + 4 * size_t(k));
            for (int a = 0; a < 2; ++a) {
                const double s = p[0] * vec[a][0] + p[1] * vec[a][1] + p[2] * vec[a][2] + vec[a][3];
                lo[a] = std::min(lo[a], s), hi[a] = std::max(hi[a], s);
            }
        }
        const int s0 = int(std::floor(lo[0] / 16)), t0 = int(std::floor(lo[1] / 16));
        const int w = int(std::ceil(hi[0] / 16)) - s0 + 1, h = int(std::ceil(hi[1] / 16)) - t0 + 1;
        // The sample at (s, t) on the face's plane: three equations in x, y, z (Cramer's rule).
        const double m[3][3] = {{vec[0][0], vec[0][1], vec[0][2]}, {vec[1][0], vec[1][1], vec[1][2]}, {n[0], n[1], n[2]}};
        auto det3 = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double det = det3(m);
        if (std::fabs(det) < 1e-12) continue;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const size_t k = lOff + size_t(light) + bpl * size_t(j * w + i);
                if (k + bpl > lOff + lLen) continue;
                const double rhs[3] = {(s0 + i) * 16.0 - vec[0][3], (t0 + j) * 16.0 - vec[1][3], dist};
                double p[3];
                for (int c = 0; c < 3; ++c) {
                    double mc[3][3];
                    std::memcpy(mc, m, sizeof mc);
                    for (int r = 0; r < 3; ++r) mc[r][c] = rhs[r];
                    p[c] = det3(mc) / det;
                }
                double value = 0;
                for (size_t b = 0; b < bpl; ++b) value += d[k + b];
                out.push_back({p[0], p[1], p[2], value / double(bpl)});
            }
    }
    return out;
}

// A source sector in output units: its edges, floor height and brightness (0 to 1).
struct SourceSector {
    std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> edges;
    double floor = 0, ceiling = 0, light = 0;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void addEdge(double ax, double ay, double bx, double by) {
        edges.push_back({{ax, ay}, {bx, by}});
        x0 = std::min({x0, ax, bx}), x1 = std::max({x1, ax, bx});
        y0 = std::min({y0, ay, by}), y1 = std::max({y1, ay, by});
    }
    bool holds(double x, double y) const {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        bool in = false;
        for (const auto& e : edges) {
            const double ay = e.first.second, by = e.second.second;
            if ((ay > y) == (by > y)) continue;
            if (e.first.first + (y - ay) * (e.second.first - e.first.first) / (by - ay) > x) in = !in;
        }
        return in;
    }
};

struct Measure {
    std::vector<double> source, measured;
    std::vector<size_t> sector, luxels;  // each measured sector's index and luxel count
    double brightest = 0, darkestHalf = 1e300;
    double rank = 0;
};

std::vector<double> ranks(const std::vector<double>& v) {
    std::vector<size_t> idx(v.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    std::vector<double> r(v.size());
    for (size_t i = 0; i < idx.size();) {
        size_t j = i;
        while (j + 1 < idx.size() && v[idx[j + 1]] == v[idx[i]]) ++j;
        for (size_t k = i; k <= j; ++k) r[idx[k]] = (double(i) + double(j)) / 2.0;
        i = j + 1;
    }
    return r;
}

// Spearman's rank correlation (0 when either side has no spread).
double rankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    double ma = 0, mb = 0;
    for (size_t i = 0; i < ra.size(); ++i) ma += ra[i], mb += rb[i];
    ma /= double(ra.size()), mb /= double(rb.size());
    double cov = 0, va = 0, vb = 0;
    for (size_t i = 0; i < ra.size(); ++i)
        cov += (ra[i] - ma) * (rb[i] - mb), va += (ra[i] - ma) * (ra[i] - ma), vb += (rb[i] - mb) * (rb[i] - mb);
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

// The mean lightmap value of each sector with at least `least` floor luxels: a luxel belongs to
// the first sector whose outline holds it and whose floor lies within a unit of it, among the
// sectors a player can stand in (16 units or more high).
Measure measure(const std::vector<SourceSector>& sectors, const std::vector<Luxel>& luxels, size_t least = 16) {
    std::vector<std::vector<double>> per(sectors.size());
    for (const Luxel& l : luxels)
        for (size_t s = 0; s < sectors.size(); ++s) {
            const SourceSector& sec = sectors[s];
            if (sec.ceiling - sec.floor < 16 || std::fabs(sec.floor - l.z) > 1.0 || !sec.holds(l.x, l.y)) continue;
            per[s].push_back(l.value);
            break;
        }
    Measure m;
    for (size_t s = 0; s < sectors.size(); ++s) {
        if (per[s].size() < least) continue;
        double sum = 0;
        for (double v : per[s]) sum += v;
        const double mean = sum / double(per[s].size());
        m.source.push_back(sectors[s].light);
        m.measured.push_back(mean);
        m.sector.push_back(s);
        m.luxels.push_back(per[s].size());
        m.brightest = std::max(m.brightest, mean);
        if (sectors[s].light >= 128.0 / 255.0) m.darkestHalf = std::min(m.darkestHalf, mean);
    }
    m.rank = rankCorrelation(m.source, m.measured);
    return m;
}

std::vector<SourceSector> doomSectors(const std::string& wad, const std::string& level) {
    std::vector<WadLump> lumps;
    std::vector<SourceSector> out;
    if (!readWadLumps(wad, lumps)) return out;
    const std::vector<uint8_t> bytes = readBytes(wad);
    std::map<std::string, std::vector<uint8_t>> l;
    for (size_t i = 0; i < lumps.size(); ++i)
        if (lumps[i].name == level) {
            for (size_t k = i + 1; k < lumps.size() && k < i + 11; ++k)
                l[lumps[k].name] = std::vector<uint8_t>(bytes.begin() + lumps[k].position,
                                                        bytes.begin() + lumps[k].position + lumps[k].size);
            break;
        }
    const std::vector<uint8_t>& sec = l["SECTORS"];
    for (size_t k = 0; k + 26 <= sec.size(); k += 26) {
        SourceSector s;
        s.floor = at<int16_t>(sec, k);
        s.ceiling = at<int16_t>(sec, k + 2);
        s.light = std::clamp(int(at<int16_t>(sec, k + 20)), 0, 255) / 255.0;
        out.push_back(s);
    }
    const std::vector<uint8_t>&v = l["VERTEXES"], &lines = l["LINEDEFS"], &sides = l["SIDEDEFS"];
    auto sideSector = [&](int side) { return side < 0 ? -1 : int(at<int16_t>(sides, 30 * size_t(side) + 28)); };
    for (size_t k = 0; k + 14 <= lines.size(); k += 14) {
        const int a = at<uint16_t>(lines, k), b = at<uint16_t>(lines, k + 2);
        const int r = sideSector(at<int16_t>(lines, k + 10)), left = sideSector(at<int16_t>(lines, k + 12));
        if (r == left) continue;
        const double ax = at<int16_t>(v, 4 * size_t(a)), ay = at<int16_t>(v, 4 * size_t(a) + 2);
        const double bx = at<int16_t>(v, 4 * size_t(b)), by = at<int16_t>(v, 4 * size_t(b) + 2);
        for (int s : {r, left})
            if (s >= 0 && size_t(s) < out.size()) out[size_t(s)].addEdge(ax, ay, bx, by);
    }
    return out;
}

// Build sectors in output units (plan / 16 with y turned north, heights / -256); brightness
// from the floor shade over 32 shades.
std::vector<SourceSector> buildSectors(const BuildMap& map) {
    std::vector<SourceSector> out;
    for (const BuildSector& bs : map.sectors) {
        SourceSector s;
        s.floor = -bs.floorZ / 256.0;
        s.ceiling = -bs.ceilingZ / 256.0;
        s.light = 1.0 - std::clamp(int(bs.floorShade), 0, 31) / 32.0;
        for (int w = bs.wallPtr; w < bs.wallPtr + bs.wallNum; ++w) {
            const BuildWall& a = map.walls[size_t(w)];
            const BuildWall& b = map.walls[size_t(a.point2)];
            s.addEdge(a.x / 16.0, -a.y / 16.0, b.x / 16.0, -b.y / 16.0);
        }
        out.push_back(s);
    }
    return out;
}

// Writes the level with the program, lights it with the tool chain and measures it.
Measure lightAndMeasure(const TempFolder& dir, std::vector<std::string> args, const std::string& map,
                        const std::vector<SourceSector>& sectors, size_t least, bool quake1) {
    if (quake1) args.push_back("-Quake1");
    const ProgramRun run = runProgram(kBinary, args, dir.path, "", true, 300);
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
    std::vector<std::string> check = {lightCheckScript()};
    if (quake1) check.push_back("--q1");
    check.push_back(dir / map);
    const ProgramRun lit = runProgram("/bin/bash", check, "", "", true, 900);
    EXPECT_EQ(lit.status, 0) << lit.output;
    EXPECT_EQ(lit.output.rfind("lit:", 0), 0u) << lit.output;
    const std::string bsp = (dir / map).substr(0, (dir / map).size() - 4) + ".bsp";
    const Measure m = measure(sectors, floorLuxels(readBytes(bsp)), least);
    std::printf("%s (%s): %zu sectors measured, rank correlation %.3f, brightest %.1f, darkest at half light or more %.1f\n",
                map.c_str(), quake1 ? "Quake I" : "Quake II", m.source.size(), m.rank, m.brightest, m.darkestHalf);
    // TESS_LIGHT_DETAIL=1 lists every measured sector: index, source light (0-255), mean, luxels.
    if (const char* detail = std::getenv("TESS_LIGHT_DETAIL"); detail && *detail == '1')
        for (size_t i = 0; i < m.source.size(); ++i)
            std::printf("  sector %zu: source %.0f, measured %.1f over %zu luxels\n", m.sector[i], m.source[i] * 255.0,
                        m.measured[i], m.luxels[i]);
    std::fflush(stdout);
    return m;
}

// Sectors of one source brightness (at least three of them) come out alike: the brightest mean
// at most 1.6 times the darkest, whatever their size and shape. Light that followed a sector's
// floor area instead gave 2 to 4 times on freedoom2 MAP01.
void expectEvenPerBrightness(const Measure& m) {
    std::map<double, std::vector<double>> by;
    for (size_t i = 0; i < m.source.size(); ++i) by[m.source[i]].push_back(m.measured[i]);
    for (const auto& [light, means] : by) {
        if (means.size() < 3) continue;
        const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
        EXPECT_LE(*hi, 1.6 * *lo) << means.size() << " sectors at source light " << light * 255.0;
    }
}

}  // namespace

TEST(Lighting, FreedoomLevelIsLitLikeItsSectors) {
    if (lightCheckScript().empty()) GTEST_SKIP() << "no light-check at hand (set TESS_LIGHT_CHECK or add ../shared/tools)";
    const std::string wad = freedoomPath("freedoom2.wad");
    if (!fs::is_regular_file(wad)) GTEST_SKIP() << wad << " is not installed";
    const std::vector<SourceSector> sectors = doomSectors(wad, "MAP01");
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        TempFolder dir;
        const Measure m = lightAndMeasure(dir, {"-RF", wad, "-L", "map01", "map01.map", "-Replace"}, "map01.map",
                                          sectors, 16, quake1);
        ASSERT_GE(m.source.size(), 50u);
        EXPECT_GE(m.rank, 0.8);
        EXPECT_GE(m.darkestHalf, m.brightest / 5.0);
        expectEvenPerBrightness(m);
    }
}

TEST(Lighting, BuildLevelsAreLitLikeTheirShades) {
    if (lightCheckScript().empty()) GTEST_SKIP() << "no light-check at hand (set TESS_LIGHT_CHECK or add ../shared/tools)";
    // A row of five rooms of 128 x 128 units (room enough for Quake I's largest hull), open to
    // each other, from bright (shade 0) to dark (shade 24 of 32).
    BuildMap rooms;
    rooms.version = 7;
    const int shades[5] = {0, 6, 12, 18, 24};
    for (int i = 0; i < 5; ++i) {
        const int x = i * 2048;
        addSector(rooms, {{x, 0}, {x + 2048, 0}, {x + 2048, 2048}, {x, 2048}}, -32768, 0);
        rooms.sectors.back().floorShade = int8_t(shades[i]);
        if (i > 0) linkWallsAt(rooms, x, 0, x, 2048);
    }
    rooms.posX = 1024, rooms.posY = 1024, rooms.posZ = -8192;
    const BuildMap sample = sampleBuildMap();
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        TempFolder dir;  // a fresh one: a map written before would be read as a loose source
        ASSERT_EQ(writeFixtureFile(dir / "rooms.grp", makeGrp({{"ROOMS.MAP", writeBuildMap(rooms, 7)}})), 0);
        ASSERT_EQ(writeFixtureFile(dir / "sample.grp", makeGrp({{"SAMPLE.MAP", writeBuildMap(sample, 7)}})), 0);
        const Measure r = lightAndMeasure(dir, {"-RF", "rooms.grp", "-L", "rooms.map", "rooms.map", "-Replace"},
                                          "rooms.map", buildSectors(rooms), 4, quake1);
        ASSERT_EQ(r.source.size(), 5u);
        EXPECT_GE(r.rank, 0.8);
        EXPECT_GE(r.darkestHalf, r.brightest / 5.0);
        for (size_t i = 1; i < r.measured.size(); ++i) EXPECT_LT(r.measured[i], r.measured[i - 1]) << i;
        // The sample: its sectors all at full light, every one lit within a fifth of the brightest.
        // Quake I's player hulls do not fit its low rooms, so its compiler fills nothing there.
        if (quake1) continue;
        const Measure s = lightAndMeasure(dir, {"-RF", "sample.grp", "-L", "sample.map", "sample.map", "-Replace"},
                                          "sample.map", buildSectors(sample), 4, quake1);
        ASSERT_GE(s.source.size(), 1u);
        for (double v : s.measured) EXPECT_GE(v, s.brightest / 5.0);
    }
}
