#pragma once
// The project's modes by name, and the one table of their Japanese texts that the windows, the
// reports and the command line tool all show. The project file keeps the numbers the base data
// dialog lists them by (0, 1, 2 in the order below); a number a file may hold outside that list
// reads as the first entry, as the calculation has always taken it.

#include <array>

// 計算方法
enum class TCalcMethod { OnePoint = 0, FourPointPrism = 1, FourPointMean = 2 };
// 丸め方法: whole cubic metres, rounded half up, down or up.
enum class TRounding { HalfUp = 0, Down = 1, Up = 2 };
// 補正方法: which side the change rates correct.
enum class TCorrection { Cut = 0, Fill = 1 };
// 各層の入力: layer boundaries as thicknesses below the ground or as elevations.
enum class TLayerInput { Thickness = 0, Elevation = 1 };
// How far the project's work has come; the windows follow these flags.
enum class TPhase { BaseData = 0, MeshData = 1, Calculated = 2 };

constexpr std::array<TCalcMethod, 3> kCalcMethods = {
    TCalcMethod::OnePoint, TCalcMethod::FourPointPrism, TCalcMethod::FourPointMean};
constexpr int CalcMethodCount = static_cast<int>(kCalcMethods.size());
constexpr std::array<TRounding, 3> kRoundings = {TRounding::HalfUp, TRounding::Down, TRounding::Up};
constexpr std::array<TCorrection, 2> kCorrections = {TCorrection::Cut, TCorrection::Fill};
constexpr std::array<TLayerInput, 2> kLayerInputs = {TLayerInput::Thickness,
                                                     TLayerInput::Elevation};
constexpr std::array<TPhase, 3> kPhases = {TPhase::BaseData, TPhase::MeshData, TPhase::Calculated};

// From the number a project file stores.
TCalcMethod CalcMethodOf(int Stored);
TRounding RoundingOf(int Stored);
TCorrection CorrectionOf(int Stored);
TLayerInput LayerInputOf(int Stored);

// The Japanese names (UTF-8), as the base data dialog lists them.
const char* ModeName(TCalcMethod Value); // "１点法（点高法）", "４点柱状法", "４点平均標高法"
const char* ModeName(TRounding Value);   // "四捨五入", "切り捨て", "切り上げ"
const char* ModeName(TCorrection Value); // "切土補正", "盛土補正"
const char* ModeName(TLayerInput Value); // "層厚", "標高"

// The position in the lists above, which is the stored number.
template <class TMode> constexpr int ModeIndex(TMode Value) {
    return static_cast<int>(Value);
}
