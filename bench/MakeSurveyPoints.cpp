// Writes survey point files for whole-program measurements of the import:
//   doryou-make-survey-points OUT.csv grid|jitter|plan SIDE [ANGLE]
// SIDE × SIDE points at 1 m from (N, E) = (-35000, 12000), "X,Y,Z" lines in millimetres:
// grid on the lattice (turned by ANGLE degrees about the first point, written to 1e-9 m so
// that the lattice survives the text), jitter each point moved up to ±0.3 m, plan a flat plan
// 1 m above the mean ground on the same lattice.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kN0 = -35000.0, kE0 = 12000.0;

double Height(double n, double e) {
    return 50.0 + 0.01 * (n - kN0) - 0.005 * (e - kE0) + 2.0 * std::sin((n - kN0) / 37.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "使い方: doryou-make-survey-points OUT.csv grid|jitter|plan SIDE [ANGLE]\n");
        return 2;
    }
    const std::string kind = argv[2];
    const long side = std::atol(argv[3]);
    const double angle = argc > 4 ? std::atof(argv[4]) * (3.14159265358979323846 / 180.0) : 0.0;
    if (side < 2 || (kind != "grid" && kind != "jitter" && kind != "plan")) {
        std::fprintf(stderr, "種類は grid、jitter、plan、SIDE は 2 以上です。\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    const double c = std::cos(angle), s = std::sin(angle);
    const char* format = angle != 0.0 ? "%.9f,%.9f,%.3f\n" : "%.3f,%.3f,%.3f\n";
    for (long r = 0; r < side; ++r)
        for (long k = 0; k < side; ++k) {
            double dn = static_cast<double>(r), de = static_cast<double>(k);
            // The edges stay on the lattice, so that every file covers the same block.
            if (kind == "jitter" && r > 0 && k > 0 && r + 1 < side && k + 1 < side) {
                dn += jitter(rng);
                de += jitter(rng);
            }
            const double n = kN0 + dn * c + de * s, e = kE0 - dn * s + de * c;
            const double z =
                kind == "plan" ? 50.0 + 0.005 * static_cast<double>(side) : Height(n, e);
            std::fprintf(f, format, n, e, z);
        }
    return std::fclose(f) == 0 ? 0 : 1;
}
