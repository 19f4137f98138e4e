#include "survey/SurveySoils.h"

#include "platform/Failure.h"

#include <algorithm>

std::string SetNewProjectSoils(TInputData& Data, size_t Boundaries) {
    const int layers = static_cast<int>(std::min<size_t>(Boundaries, TInputData::MaxLayer - 1)) + 1;
    Data.SetLayer(layers);
    if (Boundaries > 0 && Data.LayerInput() != TLayerInput::Elevation)
        Data.SetLayerInput(TLayerInput::Elevation);
    std::string names;
    for (int k = 1; k <= layers; ++k)
        names += (k > 1 ? "、" : "") + Data.GetSolidName(k);
    return StrFormat("土層: %d 層（%s）\n", layers, names.c_str());
}
