#include "model/Modes.h"

TCalcMethod CalcMethodOf(int Stored) {
    return Stored == 1   ? TCalcMethod::FourPointPrism
           : Stored == 2 ? TCalcMethod::FourPointMean
                         : TCalcMethod::OnePoint;
}

TRounding RoundingOf(int Stored) {
    return Stored == 1 ? TRounding::Down : Stored == 2 ? TRounding::Up : TRounding::HalfUp;
}

TCorrection CorrectionOf(int Stored) {
    return Stored == 1 ? TCorrection::Fill : TCorrection::Cut;
}

TLayerInput LayerInputOf(int Stored) {
    return Stored == 1 ? TLayerInput::Elevation : TLayerInput::Thickness;
}

const char* ModeName(TCalcMethod Value) {
    static const char* const names[] = {"１点法（点高法）", "４点柱状法", "４点平均標高法"};
    return names[ModeIndex(Value)];
}

const char* ModeName(TRounding Value) {
    static const char* const names[] = {"四捨五入", "切り捨て", "切り上げ"};
    return names[ModeIndex(Value)];
}

const char* ModeName(TCorrection Value) {
    static const char* const names[] = {"切土補正", "盛土補正"};
    return names[ModeIndex(Value)];
}

const char* ModeName(TLayerInput Value) {
    static const char* const names[] = {"層厚", "標高"};
    return names[ModeIndex(Value)];
}
