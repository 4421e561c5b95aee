// Fuzz target: a whole LR.TXT with an LR.PRV (the input split at the line
// "--PRV--") loaded by Loading Report, then scans of the report's own pieces.
// LR.TXT may change only by status bytes becoming "Y" and by lines appended
// after its end; LR.PRV is either left as it was or deleted.
#include "mode_harness.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    const std::string marker = "\n--PRV--\n";
    size_t split = input.find(marker);
    std::string report = input.substr(0, split);
    std::vector<FuzzFile> files = {{"LR.TXT", report}};
    std::string previous;
    if (split != std::string::npos) {
        previous = input.substr(split + marker.size());
        files.push_back({"LR.PRV", previous});
    }
    FuzzModeRun(15201, files, {"LR.PRV"}, FuzzScansOf(report, 12));
    std::string after = FuzzReadFile("LR.TXT");
    if (after.size() < report.size()) abort();
    for (size_t i = 0; i < report.size(); i++) {
        if (after[i] != report[i] && after[i] != 'Y') abort();
    }
    std::string left = FuzzReadFile("LR.PRV");
    if (!left.empty() && left != previous) abort();
    return 0;
}
