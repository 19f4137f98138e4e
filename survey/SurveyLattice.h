#pragma once
// Points on a regular lattice (a DEM written as points, machine-control grids): their Delaunay
// triangles without a general triangulation. Every cell of such a lattice has its four corners
// on one circle, so either diagonal is Delaunay and a general triangulation picks one by the
// rounding of its arithmetic (and slowly: cocircular points are its worst case). Here every
// cell takes the same one:
//
//   the diagonal from the cell's corner (i, j) to (i + 1, j + 1), with the lattice's axes
//   numbered as a mesh's X and Y at no rotation: i along the axis nearest east, j along the
//   axis a quarter turn counter-clockwise from it (nearest north). On a lattice along east and
//   north, from the south-west corner to the north-east one.
//
// The choice belongs to the points, not to the mesh they are sampled onto, as the general
// triangulation does not depend on the mesh either. Where the lattice has gaps (missing points,
// an irregular outline) the rest of the convex hull is triangulated as the general path does,
// from the points around the gaps alone.

#include "survey/SurveyData.h"

#include <array>
#include <cstdint>
#include <vector>

// Points (distinct positions) that lie on a rectangular lattice, possibly turned, within a
// millionth of its spacing: their Delaunay triangles as above, true. False, with Triangles
// untouched, for points that are not such a lattice (then the general triangulation is
// wanted), for a lattice too sparse for its box to be worth indexing, and for points on a line.
bool SurveyLatticeDelaunay(const std::vector<TSurveyPoint>& Points,
                           std::vector<std::array<int32_t, 3>>& Triangles,
                           const TSurveyProgress& Progress = {});
