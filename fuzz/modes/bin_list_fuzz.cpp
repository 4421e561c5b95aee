// Fuzz target: a whole bin.txt loaded by Bins After Storage, then scans of
// its own pieces, each also as a pack number ("P" before it). Every accept signal must leave one
// line in binpack.txt, and nothing else may write there.
#include "mode_harness.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bins(reinterpret_cast<const char*>(data), size);
    // Each piece as scanned (a bin, if it is one) and as a pack at it.
    std::vector<std::string> scans;
    for (const std::string& piece : FuzzScansOf(bins, 6)) {
        scans.push_back(piece);
        scans.push_back("P" + piece);
    }
    int accepts = FuzzModeRun(15101, {{"bin.txt", bins}}, {"binpack.txt"}, scans);
    std::string result = FuzzReadFile("binpack.txt");
    if (std::count(result.begin(), result.end(), '\n') != accepts) abort();
    return 0;
}
