// Inline SVG drawings of the page (see serve_chart.h). Sizes are in the
// SVG's own units; the shares are rounded so that the parts fill the bar.
#include "serve_chart.h"

#include <algorithm>

namespace host {

namespace {

// The viewBox in ChartProgressBar spells out the same 240; change both together.
const long long kBarWidth = 240;

void Rect(Html& h, Markup cls, long long x, long long width, long long height) {
    h.Raw("<rect class=\"").Raw(cls).Raw("\" x=\"").Num(x).Raw("\" y=\"0\" width=\"").Num(width);
    h.Raw("\" height=\"").Num(height).Raw("\"/>");
}

} // namespace

// The counts are clamped first, so no part gets a negative width and `loaded` cannot run past the
// plan.
void ChartProgressBar(Html& h, long long planned, long long loaded, long long outside) {
    planned = std::max(planned, 0LL);
    loaded = std::clamp(loaded, 0LL, planned);
    outside = std::max(outside, 0LL);
    long long total = planned + outside;
    h.Raw("<svg class=\"bar\" role=\"img\" viewBox=\"0 0 240 14\" width=\"240\" height=\"14\">");
    h.Raw("<title>").Num(loaded).Raw(" of ").Num(planned).Raw(" loaded, ").Num(planned - loaded);
    h.Raw(" missing, ").Num(outside).Raw(" outside the plan</title>");
    // Drawn first, so the parts paint over it; with nothing planned or outside it is all that
    // shows.
    Rect(h, "empty", 0, kBarWidth, 14);
    if (total > 0) {
        // The ends are rounded down, not the widths, so the parts meet without gaps. With planned
        // 5, loaded 2 and outside 2, the ends are 68 and 171 and the widths 68, 103 and 69,
        // together 240; rounding each width down would give 238.
        long long loadedEnd = loaded * kBarWidth / total;
        long long missingEnd = planned * kBarWidth / total;
        Rect(h, "loaded", 0, loadedEnd, 14);
        Rect(h, "missing", loadedEnd, missingEnd - loadedEnd, 14);
        Rect(h, "outside", missingEnd, kBarWidth - missingEnd, 14);
    }
    h.Raw("</svg>");
}

void ChartScansPerHour(Html& h, const std::array<long long, 24>& perHour) {
    const long long column = 24, plot = 120, top = 14, base = top + plot;
    // Starting at 1 avoids a division by zero on a day without scans.
    long long most = 1;
    for (long long n : perHour) most = std::max(most, n);
    h.Raw("<svg id=\"hours\" role=\"img\" viewBox=\"0 0 580 156\" width=\"580\" height=\"156\">");
    h.Raw("<title>Scans per hour</title>");
    h.Raw("<line class=\"axis\" x1=\"0\" y1=\"").Num(base).Raw("\" x2=\"576\" y2=\"").Num(base);
    h.Raw("\"/>");
    for (int hour = 0; hour < 24; hour++) {
        long long n = std::max(perHour[hour], 0LL);
        // Rounds down: 1 scan against a busiest hour of 200 gives height 0, yet its number is
        // still written.
        long long height = n * plot / most;
        // The 20-wide bar sits centred in its 24-wide column; hour 23 starts at 554 and ends at
        // 574, inside the axis.
        long long x = hour * column + 2;
        h.Raw("<g class=\"hour\" data-hour=\"").Num(hour).Raw("\" data-scans=\"").Num(n).Raw("\">");
        h.Raw("<title>").Num(hour).Raw(":00: ").Num(n).Raw(" scans</title>");
        h.Raw("<rect x=\"")
            .Num(x)
            .Raw("\" y=\"")
            .Num(base - height)
            .Raw("\" width=\"20\" height=\"");
        h.Num(height).Raw("\"/>");
        if (n > 0) {
            // SVG's y grows downwards, so the number stands 3 above the bar; over the tallest its
            // baseline is 11, within the margin `top` leaves.
            h.Raw("<text x=\"").Num(x + 10).Raw("\" y=\"").Num(base - height - 3);
            h.Raw("\" text-anchor=\"middle\">").Num(n).Raw("</text>");
        }
        if (hour % 3 == 0) {
            h.Raw("<text class=\"label\" x=\"").Num(x + 10).Raw("\" y=\"").Num(base + 16);
            h.Raw("\" text-anchor=\"middle\">").Num(hour).Raw("</text>");
        }
        h.Raw("</g>");
    }
    h.Raw("</svg>");
}

} // namespace host
