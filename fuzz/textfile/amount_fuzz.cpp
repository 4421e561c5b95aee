// Fuzz target: ParseAmount, FormatFixed, RoundDecimals and FormatAmount over
// arbitrary texts and doubles. Checks that the result is always exactly the
// width (in a buffer of exactly width + 1 bytes), and that a formatted value
// reads back within half a unit of its last decimal. The exact amounts read
// every text without fault, a text of a 10-character cell as ParseAmount
// reads it, and show it as FormatAmountText does.
//
// Input: 8 bytes of a double, one byte of decimals, one of width, then a text.
#include "amount_exact.h"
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

// Within a cell's 10 characters every text is held exactly, so its value is
// ParseAmount's to the double's precision and it is shown the same.
void CheckExact(const std::string& text, int width, int decimals) {
    AmountUnits units = ParseAmountUnits(text.c_str());
    Check(strlen(FormatAmountUnits(units, width, decimals)) == static_cast<size_t>(width),
          "FormatAmountUnits is exactly the width");
    std::string cell = text.substr(0, 10);
    double exact = static_cast<double>(ParseAmountUnits(cell.c_str())) / 1e9;
    double parsed = ParseAmount(cell.c_str());
    Check(std::fabs(exact - parsed) <= 1e-12 * std::fabs(parsed), "a cell's exact value");
    std::string shown = FormatAmountUnits(ParseAmountUnits(cell.c_str()), 5, 0);
    Check(shown == FormatAmountText(cell.c_str(), 5, 0), "a cell shown as FormatAmountText");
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
    CheckExact(text, amountWidth, decimals);
    return 0;
}
