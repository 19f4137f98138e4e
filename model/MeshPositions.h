#pragma once
// Which point stands at a mesh position. Two live points may share one (a point entered again
// instead of edited); the later in the list is then the one used. The calculation and every
// analysis that repeats it find the points through here, so they can never pick differently.

#include "DataUnit.h"

#include <cstdint>
#include <vector>

// A mesh position and the point there (held in 64 bits, so that a neighbour's position one
// beyond the 32-bit range is still one).
struct TMeshPosition {
    int64_t Y, X;
    int32_t Pos; // 0-based list position
};

// Scan order: by row, then by column.
inline bool ScanLess(const TMeshPosition& A, const TMeshPosition& B) {
    return A.Y != B.Y ? A.Y < B.Y : A.X < B.X;
}

// The live points of List, one a mesh position, in scan order.
std::vector<TMeshPosition> LivePointsByPosition(const std::vector<TGridData>& List);

// The same points in a cell table of XSpace cells a row whose first cell is (MinX, MinY):
// each live point's cell gets its list position + 1. Every live point must lie in the table.
void PlaceLivePoints(const std::vector<TGridData>& List, int64_t MinX, int64_t MinY,
                     uint64_t XSpace, int32_t* Table);
