// Fuzz target: ParseAmount, FormatFixed, RoundDecimals and FormatAmount over
// arbitrary texts and doubles. Checks that the result is always exactly the
// width (in a buffer of exactly width + 1 bytes), and that a formatted value
// reads back within half a unit of its last decimal.
//
// Input: 8 bytes of a double, one byte of decimals, one of width, then a text.
#include "textutil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

void CheckFormat(double value, int decimals, int width) {
    std::vector<char> out(static_cast<size_t>(width) + 1);
    FormatFixed(value, decimals, width, out.data());
    Check(strlen(out.data()) == static_cast<size_t>(width), "exactly the width");
    if (!std::isfinite(value) || width == 0 || out[0] == '*' || std::fabs(value) > 1e15) return;
    double back = ParseAmount(out.data());
    double unit = std::pow(10.0, -decimals);
    Check(std::fabs(back - value) <= unit / 2 * (1 + 1e-9) + std::fabs(value) * 1e-15,
          "reads back within half a unit");
    double rounded = value;
    RoundDecimals(rounded, decimals);
    Check(rounded == back || (rounded == 0 && back == 0), "RoundDecimals as shown");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    double value;
    memcpy(&value, data, sizeof value);
    int decimals = data[8] % 10;
    int width = data[9] % 40;
    std::string text(reinterpret_cast<const char*>(data + 10), size - 10);

    CheckFormat(value, decimals, width);
    double parsed = ParseAmount(text.c_str());
    CheckFormat(parsed, decimals, width);
    int amountWidth = width % 28;
    Check(strlen(FormatAmount(value, amountWidth, decimals)) == static_cast<size_t>(amountWidth),
          "FormatAmount is exactly the width");
    Check(strlen(FormatAmountText(text.c_str(), amountWidth, decimals)) ==
              static_cast<size_t>(amountWidth),
          "FormatAmountText is exactly the width");
    return 0;
}
