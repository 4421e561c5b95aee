// The page's two drawings, as inline SVG written through Html: a loading
// report's progress bar and the day's scans per hour.
#pragma once

#include "html.h"

#include <array>

namespace host {

// A bar of planned + outside units: loaded (of the plan), missing (planned
// and not loaded) and outside the plan, each as wide as its share.
void ChartProgressBar(Html& h, long long planned, long long loaded, long long outside);

// Columns for the 24 hours of the day, scaled to the busiest hour.
void ChartScansPerHour(Html& h, const std::array<long long, 24>& perHour);

} // namespace host
