#include "MeshPositions.h"

#include "platform/LargeMemory.h"

#include <algorithm>

std::vector<TMeshPosition> LivePointsByPosition(const std::vector<TGridData>& List) {
    size_t live = 0;
    for (const TGridData& g : List)
        live += g.DelFlg ? 0 : 1;
    std::vector<TMeshPosition> keys;
    ReserveLarge(keys, live);
    for (size_t i = 0; i < List.size(); ++i)
        if (!List[i].DelFlg)
            keys.push_back({List[i].Y, List[i].X, static_cast<int32_t>(i)});
    // Among equal positions the list order decides, so the last of each run is the later
    // point. A list entered row by row is in order already.
    if (!std::is_sorted(keys.begin(), keys.end(), ScanLess))
        std::sort(keys.begin(), keys.end(), [](const TMeshPosition& a, const TMeshPosition& b) {
            return ScanLess(a, b) || (!ScanLess(b, a) && a.Pos < b.Pos);
        });
    size_t w = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (w > 0 && keys[w - 1].Y == keys[i].Y && keys[w - 1].X == keys[i].X)
            keys[w - 1] = keys[i];
        else
            keys[w++] = keys[i];
    }
    keys.resize(w);
    return keys;
}

void PlaceLivePoints(const std::vector<TGridData>& List, int64_t MinX, int64_t MinY,
                     uint64_t XSpace, int32_t* Table) {
    // In list order, so a later point overwrites an earlier one at its cell.
    for (size_t i = 0; i < List.size(); ++i) {
        const TGridData& g = List[i];
        if (!g.DelFlg)
            Table[static_cast<uint64_t>(g.Y - MinY) * XSpace + static_cast<uint64_t>(g.X - MinX)] =
                static_cast<int32_t>(i + 1);
    }
}
