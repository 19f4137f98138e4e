#pragma once
// The soils of a project made by an import: the standard settings give five layers of zero
// thickness, so the bottom one (硬岩) would take all the cut.

#include "model/DataUnit.h"

#include <string>

// One soil layer, the first standard soil with its rates, and one more for each boundary
// surface (their elevations then given as elevations). Returns the summary's line naming them.
std::string SetNewProjectSoils(TInputData& Data, size_t Boundaries);
