// The volume calculation by the mesh method: one-point (point height), four-point prism and
// four-point average elevation. Every volume product is evaluated in long double and stored to
// a double once, then rounded to whole cubic metres, so that the results match the figures an
// engineer checks by hand (0.5 x 100 x 1.15 is 57.49999999999999 and rounds half up to 57).

#include "DataUnitCalcRun.h"
#include "MeshFields.h"
#include "MeshPositions.h"

#include "platform/LargeMemory.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <mutex>
#include <new>

namespace {

// The cell table is used while it stays within this many cells, or within a few per point.
constexpr uint64_t kDenseCellFloor = uint64_t{1} << 16;
constexpr uint64_t kDenseCellsPerPoint = 8;
constexpr uint64_t kDenseCellCeiling = uint64_t{1} << 30;
// Below this many points one thread is quicker than starting another.
constexpr uint64_t kParallelFloor = uint64_t{1} << 15;
// The cells of a block of work: its records stay in the cache until they go to the list.
constexpr uint64_t kBlockCells = uint64_t{1} << 15;

} // namespace

int32_t TInputData::RoundVolume(double x, TRounding Rounding) {
    return RoundWhole(x, Rounding);
}

// A point's share of each four-point prism it is a corner of.
struct TPrismCorner {
    long double top = 0.0L; // topsoil thickness times the quarter area, in extended precision
    double f = 0.0;         // fill depth
    double w = 0.0;         // cut depths times the quarter area (and rates), for the centroid
    double parts[6] = {};   // the cut split over the layers
};

// One run of Calcrate: the per-cell methods over the shared steps.
struct TCalcRun : TCalcSteps {
    using TCalcSteps::TCalcSteps;

    void NewRecord(int64_t X, int64_t Y, TGridCalcData& r) const {
        r = TGridCalcData{};
        r.X = Saturate(X);
        r.Y = Saturate(Y);
        r.CXj = r.BXj = static_cast<double>(X) * s;
        r.CYj = r.BYj = static_cast<double>(Y) * s;
    }

    bool OnePoint(int64_t X, int64_t Y, const TGridData* g, TGridCalcData& r) const {
        if (!g)
            return false;
        NewRecord(X, Y, r);
        TCorner c;
        Prepare(*g, c);
        if (Hyoudo)
            r.HV = Volume(c.top, A);
        Adjust(c);
        double parts[6];
        const double fill = Split(c, parts);
        Volumes(fill, parts, A, r);
        return true;
    }

    // A point's share of a four-point prism, the same in each of the four cells it is a corner
    // of, so it is worked out once a point; a missing corner has the share of an empty one.
    void Corner(const TGridData* g, TPrismCorner& e) const {
        TCorner c;
        if (g) {
            Prepare(*g, c);
            Adjust(c);
        }
        e.top = static_cast<long double>(c.top) * q;
        e.f = Split(c, e.parts);
        double w = 0.0;
        for (int i = 1; i <= L; ++i)
            w += FillCorr ? e.parts[i] * q : e.parts[i] * q * R[i];
        e.w = w;
    }

    bool Cell(int64_t X, int64_t Y, const TPrismCorner* const e[4], TGridCalcData& r) const {
        NewRecord(X, Y, r);
        long double topsoil = 0.0L;
        for (int k = 0; k < 4; ++k)
            topsoil += e[k]->top;
        if (Hyoudo)
            r.HV = RoundWhole(static_cast<double>(topsoil), Rounding);
        double sumParts[6];
        for (int i = 0; i < 6; ++i)
            sumParts[i] = e[0]->parts[i] + e[1]->parts[i] + e[2]->parts[i] + e[3]->parts[i];
        const double f[4] = {e[0]->f, e[1]->f, e[2]->f, e[3]->f};
        Volumes(f[0] + f[1] + f[2] + f[3], sumParts, q, r);
        if (!(r.BV[1] > 0) && !(r.CV[1][0] > 0))
            return false;

        const double mfx = (f[0] + f[2]) * q * s / 4 + (f[1] + f[3]) * q * 3 * s / 4;
        const double mfy = (f[0] + f[1]) * q * s / 4 + (f[2] + f[3]) * q * 3 * s / 4;
        r.BXj = r.BV[0] > 0 ? mfx / r.BV[0] : 0.0;
        r.BYj = r.BV[0] > 0 ? mfy / r.BV[0] : 0.0;
        double mcx = 0.0, mcy = 0.0;
        for (int k = 0; k < 4; ++k) {
            const double w = e[k]->w;
            mcx += (k == 0 || k == 2) ? w * s / 4 : w * 3 * s / 4;
            mcy += (k == 0 || k == 1) ? w * s / 4 : w * 3 * s / 4;
        }
        r.CXj = r.CV[1][0] > 0 ? mcx / r.CV[1][0] : 0.0;
        r.CYj = r.CV[1][0] > 0 ? mcy / r.CV[1][0] : 0.0;
        const double x0 = static_cast<double>(X) * s, y0 = static_cast<double>(Y) * s;
        r.BXj += x0;
        r.BYj += y0;
        r.CXj += x0;
        r.CYj += y0;
        return true;
    }

    // The average elevation method averages the corners' profiles before adjusting them.
    void Corner(const TGridData* g, TCorner& c) const {
        c = TCorner{};
        if (g)
            Prepare(*g, c);
    }

    bool Cell(int64_t X, int64_t Y, const TCorner* const c[4], TGridCalcData& r) const {
        NewRecord(X, Y, r);
        TCorner a;
        for (int i = 0; i < L; ++i)
            a.t[i] = (c[0]->t[i] + c[1]->t[i] + c[2]->t[i] + c[3]->t[i]) / 4;
        a.h = (c[0]->h + c[1]->h + c[2]->h + c[3]->h) / 4;
        a.top = (c[0]->top + c[1]->top + c[2]->top + c[3]->top) / 4;
        a.csink = (c[0]->csink + c[1]->csink + c[2]->csink + c[3]->csink) / 4;
        a.bsink = (c[0]->bsink + c[1]->bsink + c[2]->bsink + c[3]->bsink) / 4;
        Adjust(a);
        if (Hyoudo)
            r.HV = Volume(a.top, A);
        double parts[6];
        const double fill = Split(a, parts);
        Volumes(fill, parts, A, r);
        r.CXj = r.BXj = (static_cast<double>(X) + 0.5) * s;
        r.CYj = r.BYj = (static_cast<double>(Y) + 0.5) * s;
        return true;
    }
};

namespace {

// The records and sums of one range of the work. Totals are summed in 64 bits (records times
// 2^31 stays far below 2^63 for any list that fits in memory) and saturated once at the end
// for the 32-bit record.
struct TCalcPart {
    TGridCalcData* Out = nullptr; // where the range's records go
    size_t Kept = 0;
    int64_t HV = 0, BV[2] = {}, CV[2][6] = {};
    int64_t Saturated = 0;

    void Add(const TCalcPart& o) {
        HV += o.HV;
        for (int k = 0; k < 2; ++k) {
            BV[k] += o.BV[k];
            for (int i = 0; i < 6; ++i)
                CV[k][i] += o.CV[k][i];
        }
        Saturated += o.Saturated;
    }
};

// The mesh numbers' origin and row length of the cell numbering.
struct TCellGrid {
    int64_t MinX, MinY;
    uint64_t XSpace;
};

// One cell (or point) of a method, kept in the part's records when Make gives a mesh there.
template <class TMake>
void CalcCell(const TCellGrid& Grid, int64_t X, int64_t Y, TCalcPart& Part, const TMake& Make) {
    TGridCalcData& r = Part.Out[Part.Kept];
    if (!Make(r))
        return;
    ++Part.Kept;
    // XYToCell + 1, or 0 when the cell number does not fit a 32-bit Num.
    const uint64_t xSpace = Grid.XSpace;
    const uint64_t row = static_cast<uint64_t>(Y - Grid.MinY);
    const uint64_t col = static_cast<uint64_t>(X - Grid.MinX);
    r.Num = 0;
    if (row == 0 || xSpace <= static_cast<uint64_t>(kInt32Max) / row) {
        const uint64_t number = row * xSpace + col;
        if (number < static_cast<uint64_t>(kInt32Max))
            r.Num = static_cast<int32_t>(number + 1);
    }
    const auto atLimit = [](int32_t v) { return v == INT32_MAX || v == INT32_MIN; };
    Part.HV += r.HV;
    bool limit = atLimit(r.HV);
    for (int k = 0; k < 2; ++k) {
        Part.BV[k] += r.BV[k];
        limit |= atLimit(r.BV[k]);
        for (int i = 0; i < 6; ++i) {
            Part.CV[k][i] += r.CV[k][i];
            limit |= atLimit(r.CV[k][i]);
        }
    }
    Part.Saturated += limit ? 1 : 0;
}

// The units of work on the cell table: its rows, cut into pieces of at most kRowPiece cells
// where they are longer. Unit u is piece u % Pieces of row u / Pieces.
constexpr uint64_t kRowPiece = 4096;

struct TRowUnits {
    uint64_t RowCells; // cells of a row: a table row, or the cells between two table rows
    uint64_t Pieces;   // pieces a row

    uint64_t Row(size_t u) const { return u / Pieces; }
    uint64_t From(size_t u) const { return (u % Pieces) * kRowPiece; }
    uint64_t Count(size_t u) const { return std::min(kRowPiece, RowCells - From(u)); }
};

// A four-point method over units [B, E) of the cell table. Each point's corner share is worked
// out once for the cells above it and once for those below: the shares of a whole row are kept
// for the next; those of pieces of longer rows are worked out anew.
template <class TEntry>
void FourPointRows(const TCalcRun& Run, const TCellGrid& Grid, const TRowUnits& Units,
                   const int32_t* Table, const TGridData* Base, size_t B, size_t E,
                   TCalcPart& Part) {
    const uint64_t xSpace = Grid.XSpace;
    const size_t width = static_cast<size_t>(std::min(Units.RowCells, kRowPiece)) + 1;
    std::vector<TEntry> upper(width), lower(width);
    TEntry empty;
    Run.Corner(nullptr, empty);
    const auto shares = [&](std::vector<TEntry>& out, const int32_t* row, uint64_t from,
                            uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            const int32_t p = row[from + i];
            if (p)
                Run.Corner(Base + (p - 1), out[i]);
            else
                out[i] = empty;
        }
    };
    uint64_t upperRow = UINT64_MAX; // the row whose shares `upper` holds whole
    for (size_t u = B; u < E; ++u) {
        const uint64_t y = Units.Row(u), from = Units.From(u), n = Units.Count(u);
        const int32_t* row = Table + y * xSpace;
        const int32_t* next = row + xSpace;
        if (upperRow != y)
            shares(upper, row, from, n + 1);
        shares(lower, next, from, n + 1);
        const int64_t Y = Grid.MinY + static_cast<int64_t>(y);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t x = from + i;
            if ((row[x] | row[x + 1] | next[x] | next[x + 1]) == 0)
                continue;
            const TEntry* e[4] = {&upper[i], &upper[i + 1], &lower[i], &lower[i + 1]};
            const int64_t X = Grid.MinX + static_cast<int64_t>(x);
            CalcCell(Grid, X, Y, Part, [&](TGridCalcData& r) { return Run.Cell(X, Y, e, r); });
        }
        upperRow = UINT64_MAX;
        if (Units.Pieces == 1) {
            upper.swap(lower);
            upperRow = y + 1;
        }
    }
}

// A four-point method over cells [B, E) of the sorted index, whose corners Seek finds as
// positions in Keys (SIZE_MAX for none). A point is a corner of two cells in each of two rows
// of cells; its share is kept in a small table by its position until the cells are done.
// A four-point method over cells [B, E) of the sorted index, whose corners Seek finds as
// positions in Keys (SIZE_MAX for none). A point is a corner of two cells in each of two rows
// of cells; its share is kept in a small table by its position until the cells are done.
template <class TEntry, class TSeek>
void FourPointCells(const TCalcRun& Run, const TCellGrid& Grid,
                    const std::vector<TMeshPosition>& Keys, const TGridData* Base,
                    const std::vector<TMeshPosition>& Cells, size_t B, size_t E, const TSeek& Seek,
                    TCalcPart& Part) {
    constexpr size_t kKept = 4096;
    std::vector<TEntry> kept(kKept);
    std::vector<size_t> keptFor(kKept, SIZE_MAX);
    TEntry empty;
    Run.Corner(nullptr, empty);
    for (size_t u = B; u < E; ++u) {
        const TMeshPosition& c = Cells[u];
        size_t at[4];
        Seek(c, at);
        const TEntry* e[4];
        for (int k = 0; k < 4; ++k) {
            if (at[k] == SIZE_MAX) {
                e[k] = &empty;
                continue;
            }
            const size_t slot = at[k] % kKept;
            if (keptFor[slot] != at[k]) {
                Run.Corner(Base + Keys[at[k]].Pos, kept[slot]);
                keptFor[slot] = at[k];
            }
            e[k] = &kept[slot];
        }
        CalcCell(Grid, c.X, c.Y, Part, [&](TGridCalcData& r) { return Run.Cell(c.X, c.Y, e, r); });
    }
}

// The live points' box of mesh numbers.
struct TSiteExtent {
    uint64_t Live = 0;
    int64_t MinX = INT64_MAX, MinY = INT64_MAX, MaxX = INT64_MIN, MaxY = INT64_MIN;
};

// The box, found in the pass that also tests every value the calculation uses: a value that is
// no number would give no volume anyone could use (NaN rounds to nothing, infinity to the
// limit), so the calculation names it instead, before changing anything.
TSiteExtent SiteExtent(const TInputData& Data) {
    const std::vector<TGridField> fields = CalcFields(Data);
    bool finite = true;
    TSiteExtent site;
    for (const TGridData& g : Data.GridList()) {
        if (g.DelFlg)
            continue;
        ++site.Live;
        site.MinX = std::min<int64_t>(site.MinX, g.X);
        site.MaxX = std::max<int64_t>(site.MaxX, g.X);
        site.MinY = std::min<int64_t>(site.MinY, g.Y);
        site.MaxY = std::max<int64_t>(site.MaxY, g.Y);
        finite &= FieldsFinite(g, fields);
    }
    if (!finite) {
        const std::string why = NonFiniteMessage(Data);
        if (!why.empty())
            throw EFailure(why);
    }
    return site;
}

// The cell index: the dense table over the grid (Table: each live point's list position + 1
// at its cell) while it is small enough for Mode and there is memory for it, else the live
// points in scan order (Keys), Table then empty. True for the table.
bool MakeCellIndex(const std::vector<TGridData>& List, TCellIndexMode Mode, const TCellGrid& Grid,
                   uint64_t YSpace, uint64_t Live, std::vector<int32_t>& Table,
                   std::vector<TMeshPosition>& Keys) {
    // Both are at most 2^32 + 2, so the product is tested without overflowing.
    const uint64_t xSpace = Grid.XSpace;
    const bool cellsFit = xSpace <= kDenseCellCeiling / YSpace;
    const uint64_t cells = cellsFit ? xSpace * YSpace : UINT64_MAX;

    bool dense = false;
    if (Mode == TCellIndexMode::Dense)
        dense = cells <= kDenseCellCeiling;
    else if (Mode == TCellIndexMode::Auto)
        dense = cells <= std::max(kDenseCellFloor, kDenseCellsPerPoint * Live);
    if (dense) {
        try {
            ReserveLarge(Table, cells);
            Table.assign(cells, 0);
        } catch (const std::bad_alloc&) {
            dense = false;
        }
    }
    if (!dense) {
        Table.clear();
        Table.shrink_to_fit();
        Keys = LivePointsByPosition(List);
        return false;
    }
    PlaceLivePoints(List, Grid.MinX, Grid.MinY, xSpace, Table.data());
    return true;
}

// The work as a list of units (pieces of rows of the cell table, points or cells of the sorted
// index), calculated in blocks of neighbouring units.
struct TCalcUnits {
    size_t Count = 0;
    uint64_t Cells = 1; // the records of a unit at most
    // The cells of units [b, e) that have a point among their corners: their records at most.
    std::function<size_t(size_t, size_t)> Candidates = [](size_t b, size_t e) { return e - b; };
    // The records and sums of units [b, e).
    std::function<void(size_t, size_t, TCalcPart&)> Range;
};

// The units over the cell table: its rows in pieces, the rows of points for the one-point
// method, the rows of cells between them for the four-point methods.
TCalcUnits TableUnits(const TCalcRun& Run, const TCellGrid& Grid, TCalcMethod Method,
                      uint64_t YSpace, const int32_t* Table, const TGridData* Base) {
    const bool onePoint = Method == TCalcMethod::OnePoint;
    const uint64_t xSpace = Grid.XSpace;
    const uint64_t rowCells = onePoint ? xSpace : xSpace - 1;
    const TRowUnits rows{rowCells, (rowCells + kRowPiece - 1) / kRowPiece};
    TCalcUnits units;
    units.Count = static_cast<size_t>((onePoint ? YSpace : YSpace - 1) * rows.Pieces);
    units.Cells = std::min(rowCells, kRowPiece);
    units.Candidates = [=](size_t b, size_t e) {
        size_t n = 0;
        for (size_t u = b; u < e; ++u) {
            const int32_t* row = Table + rows.Row(u) * xSpace;
            const uint64_t from = rows.From(u), to = from + rows.Count(u);
            if (onePoint) {
                for (uint64_t x = from; x < to; ++x)
                    n += row[x] != 0;
            } else {
                const int32_t* next = row + xSpace;
                for (uint64_t x = from; x < to; ++x)
                    n += (row[x] | row[x + 1] | next[x] | next[x + 1]) != 0;
            }
        }
        return n;
    };
    units.Range = [&Run, Grid, Method, Table, Base, rows](size_t b, size_t e, TCalcPart& part) {
        if (Method == TCalcMethod::FourPointPrism) {
            FourPointRows<TPrismCorner>(Run, Grid, rows, Table, Base, b, e, part);
        } else if (Method == TCalcMethod::FourPointMean) {
            FourPointRows<TCorner>(Run, Grid, rows, Table, Base, b, e, part);
        } else {
            for (size_t u = b; u < e; ++u) {
                const int64_t Y = Grid.MinY + static_cast<int64_t>(rows.Row(u));
                const int32_t* row = Table + rows.Row(u) * Grid.XSpace;
                const uint64_t from = rows.From(u), to = from + rows.Count(u);
                for (uint64_t x = from; x < to; ++x) {
                    if (!row[x])
                        continue;
                    const TGridData* g = Base + (row[x] - 1);
                    const int64_t X = Grid.MinX + static_cast<int64_t>(x);
                    CalcCell(Grid, X, Y, part,
                             [&](TGridCalcData& r) { return Run.OnePoint(X, Y, g, r); });
                }
            }
        }
    };
    return units;
}

// Every cell that has a point among its corners, in scan order: the points' positions shifted
// by each corner's offset are four sorted lists, merged.
std::vector<TMeshPosition> CornerCells(const std::vector<TMeshPosition>& Keys) {
    std::vector<TMeshPosition> cells;
    ReserveLarge(cells, Keys.size() * 4);
    const int64_t dy[4] = {-1, -1, 0, 0}, dx[4] = {-1, 0, -1, 0};
    size_t at[4] = {0, 0, 0, 0};
    for (;;) {
        int best = -1;
        TMeshPosition next{};
        for (int s = 0; s < 4; ++s) {
            if (at[s] == Keys.size())
                continue;
            const TMeshPosition k{Keys[at[s]].Y + dy[s], Keys[at[s]].X + dx[s], 0};
            if (best < 0 || ScanLess(k, next)) {
                best = s;
                next = k;
            }
        }
        if (best < 0)
            break;
        ++at[best];
        if (cells.empty() || cells.back().Y != next.Y || cells.back().X != next.X)
            cells.push_back(next);
    }
    return cells;
}

// The units over the sorted index: its points for the one-point method, the cells with a point
// among their corners (Cells, from CornerCells) for the four-point methods.
TCalcUnits IndexUnits(const TCalcRun& Run, const TCellGrid& Grid, TCalcMethod Method,
                      const std::vector<TMeshPosition>& Keys,
                      const std::vector<TMeshPosition>& Cells, const TGridData* Base) {
    TCalcUnits units;
    if (Method == TCalcMethod::OnePoint) {
        units.Count = Keys.size();
        units.Range = [&Run, &Keys, Grid, Base](size_t b, size_t e, TCalcPart& part) {
            for (size_t u = b; u < e; ++u) {
                const TGridData* g = Base + Keys[u].Pos;
                const TMeshPosition& k = Keys[u];
                CalcCell(Grid, k.X, k.Y, part,
                         [&](TGridCalcData& r) { return Run.OnePoint(k.X, k.Y, g, r); });
            }
        };
        return units;
    }
    units.Count = Cells.size();
    units.Range = [&Run, &Keys, &Cells, Grid, Method, Base](size_t b, size_t e, TCalcPart& part) {
        if (b == e)
            return;
        // The corners are found by two cursors, one in the cell's row of points and one in
        // the next: both only move forward as the cells go on in scan order.
        const auto seek = [&](size_t& i, int64_t Y, int64_t X) -> size_t {
            const TMeshPosition probe{Y, X, 0};
            while (i < Keys.size() && ScanLess(Keys[i], probe))
                ++i;
            return (i < Keys.size() && Keys[i].Y == Y && Keys[i].X == X) ? i : SIZE_MAX;
        };
        const TMeshPosition& c0 = Cells[b];
        size_t row = static_cast<size_t>(
            std::lower_bound(Keys.begin(), Keys.end(), TMeshPosition{c0.Y, c0.X, 0}, ScanLess) -
            Keys.begin());
        size_t below = static_cast<size_t>(
            std::lower_bound(Keys.begin(), Keys.end(), TMeshPosition{c0.Y + 1, c0.X, 0}, ScanLess) -
            Keys.begin());
        const auto corners = [&](const TMeshPosition& c, size_t g[4]) {
            g[0] = seek(row, c.Y, c.X);
            g[1] = seek(row, c.Y, c.X + 1);
            g[2] = seek(below, c.Y + 1, c.X);
            g[3] = seek(below, c.Y + 1, c.X + 1);
        };
        if (Method == TCalcMethod::FourPointPrism)
            FourPointCells<TPrismCorner>(Run, Grid, Keys, Base, Cells, b, e, corners, part);
        else
            FourPointCells<TCorner>(Run, Grid, Keys, Base, Cells, b, e, corners, part);
    };
    return units;
}

// Threads of a run: as many as asked for, else one a core on a large site; never more than
// there are units, and one at least.
size_t CalcThreadCount(int Asked, uint64_t Live, size_t Units) {
    const size_t wanted = Asked > 0               ? static_cast<size_t>(Asked)
                          : Live < kParallelFloor ? size_t{1}
                                                  : ParallelCores();
    return std::max<size_t>(1, std::min(Units, wanted));
}

// The records the units make at most, counted a share of the units a thread.
size_t MostRecords(const TCalcUnits& Units, size_t Threads) {
    std::vector<size_t> most(Threads, 0);
    InParallel(Threads, [&](size_t c) {
        most[c] = Units.Candidates(Units.Count * c / Threads, Units.Count * (c + 1) / Threads);
    });
    size_t records = 0;
    for (size_t n : most)
        records += n;
    return records;
}

// Makes the units' records at the end of List and sums them. Each thread takes the next block
// of units, makes its records in a buffer of its own and appends them to the list when the
// blocks before it are in: the records come out exactly as one thread makes them, each written
// to the list once, and the totals are whole numbers whose sum does not depend on the split.
// Progress hears 0.3 to 0.95 as the blocks go in; its answer is not heard.
TCalcPart RunUnits(const TCalcUnits& Units, size_t Threads, std::vector<TGridCalcData>& List,
                   const TProgress& Progress) {
    const size_t units = Units.Count;
    // Blocks of about kBlockCells cells, and at least one a thread where there are units enough.
    const size_t blockUnits =
        std::max<size_t>(1, std::min<size_t>(std::max<uint64_t>(1, kBlockCells / Units.Cells),
                                             (units + Threads - 1) / Threads));
    const size_t blocks = (units + blockUnits - 1) / blockUnits;
    TCalcPart sum;
    std::atomic<size_t> nextBlock{0};
    std::mutex listLock;
    std::condition_variable listTurn;
    size_t turn = 0; // the block whose records go to the list next
    std::atomic<bool> stopped{false};
    InParallel(Threads, [&](size_t) {
        std::vector<TGridCalcData> out(static_cast<size_t>(blockUnits * Units.Cells));
        for (;;) {
            const size_t k = nextBlock++;
            if (k >= blocks || stopped)
                return;
            TCalcPart part;
            part.Out = out.data();
            try {
                Units.Range(k * blockUnits, std::min(units, (k + 1) * blockUnits), part);
            } catch (...) {
                {
                    const std::lock_guard<std::mutex> hold(listLock);
                    stopped = true;
                }
                listTurn.notify_all();
                throw;
            }
            std::unique_lock<std::mutex> hold(listLock);
            listTurn.wait(hold, [&] { return turn == k || stopped; });
            if (stopped)
                return;
            List.insert(List.end(), out.begin(),
                        out.begin() + static_cast<std::ptrdiff_t>(part.Kept));
            sum.Add(part);
            ++turn;
            // Whichever thread appended the block tells, under the lock: the reports come one
            // at a time and in order, however the blocks fell to the threads.
            if (Progress)
                Progress(0.3 + 0.65 * static_cast<double>(turn) / static_cast<double>(blocks));
            hold.unlock();
            listTurn.notify_all();
        }
    });
    return sum;
}

// The totals in 64 bits, and saturated for the 32-bit record.
void StoreTotals(const TCalcPart& Sum, TGridCalcData& Record, TCalcTotals& Totals) {
    Record.HV = Saturate(Sum.HV);
    Totals.HV = Sum.HV;
    for (int k = 0; k < 2; ++k) {
        Record.BV[k] = Saturate(Sum.BV[k]);
        Totals.BV[k] = Sum.BV[k];
        for (int i = 0; i < 6; ++i) {
            Record.CV[k][i] = Saturate(Sum.CV[k][i]);
            Totals.CV[k][i] = Sum.CV[k][i];
        }
    }
}

} // namespace

// The calculation in its steps: the site's extent (and the test of every value), the cell
// index, the units of work, then the run that writes the records and the totals.
bool TInputData::Calcrate(const TProgress& Progress) {
    const TCalcRun run(*this);
    const TCalcMethod method = CalcMethod();
    const TSiteExtent site = SiteExtent(*this);

    // A run that may be cancelled keeps the figures it overwrites before its records (the
    // previous records stay untouched until then; the cell table is its own working space) and
    // puts them back when it ends by an exception before that point. From there on it runs to
    // its end: a cancel that comes later is not heard, so no second list of records is needed.
    struct TKeep {
        TInputData& D;
        const bool Active;
        const int Unwinding = std::uncaught_exceptions();
        bool Committed = false;
        int64_t Bounds[5] = {};
        TGridCalcData Sum;
        TCalcTotals Totals;
        int64_t Saturated = 0, Time = 0;
        bool Dense = false;

        TKeep(TInputData& d, bool active) : D(d), Active(active) {
            if (Active)
                Swap();
        }
        ~TKeep() {
            if (Active && !Committed && std::uncaught_exceptions() > Unwinding)
                Swap();
        }
        void Swap() {
            int64_t* const b[5] = {&D.FMinX, &D.FMinY, &D.FMaxX, &D.FMaxY, &D.FXSpace};
            for (int i = 0; i < 5; ++i)
                std::swap(Bounds[i], *b[i]);
            std::swap(Sum, D.FSumVolume);
            std::swap(Totals, D.FTotals);
            std::swap(Saturated, D.FSaturatedMeshes);
            std::swap(Time, D.FCalcTime);
            std::swap(Dense, D.FLastCalcDense);
        }
    } keep(*this, static_cast<bool>(Progress));

    // The previous results go (the records where this run's begin); their memory is kept.
    FSumVolume = TGridCalcData{};
    FTotals = TCalcTotals{};
    FSaturatedMeshes = 0;
    FMinX = FMinY = FMaxX = FMaxY = FXSpace = 0;
    FLastCalcDense = false;
    FCalcTime = static_cast<int64_t>(std::time(nullptr));

    ReportProgress(Progress, 0.05);
    if (site.Live == 0) {
        keep.Committed = true;
        FGridCalcList.clear();
        FXYtoIndex.clear();
        SetPhase(TPhase::Calculated, false);
        return false;
    }
    FMinX = site.MinX - 1;
    FMinY = site.MinY - 1;
    FMaxX = site.MaxX + 1;
    FMaxY = site.MaxY + 1;
    FXSpace = FMaxX - FMinX + 1;
    const uint64_t ySpace = static_cast<uint64_t>(FMaxY - FMinY + 1);
    const TCellGrid grid{FMinX, FMinY, static_cast<uint64_t>(FXSpace)};

    std::vector<TMeshPosition> keys, cells;
    const bool dense =
        MakeCellIndex(FGridList, FCellIndexMode, grid, ySpace, site.Live, FXYtoIndex, keys);
    FLastCalcDense = dense;
    const TGridData* const base = FGridList.data();
    TCalcUnits units;
    if (dense) {
        units = TableUnits(run, grid, method, ySpace, FXYtoIndex.data(), base);
    } else {
        if (method != TCalcMethod::OnePoint)
            cells = CornerCells(keys);
        units = IndexUnits(run, grid, method, keys, cells, base);
    }
    ReportProgress(Progress, 0.15);

    const size_t threads = CalcThreadCount(FCalcThreads, site.Live, units.Count);
    const size_t records = MostRecords(units, threads);
    ReportProgress(Progress, 0.3);
    // From here on the records are written: the run goes to its end, cancelled or not.
    keep.Committed = true;
    FGridCalcList.clear();
    ReserveLarge(FGridCalcList, records);
    const TCalcPart sum = RunUnits(units, threads, FGridCalcList, Progress);

    StoreTotals(sum, FSumVolume, FTotals);
    FSaturatedMeshes = sum.Saturated;
    const bool any = !FGridCalcList.empty();
    SetPhase(TPhase::Calculated, any);
    return any;
}
