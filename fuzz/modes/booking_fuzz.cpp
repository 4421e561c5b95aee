// Fuzz target: a whole book.txt loaded by Packs For Dispatch, then scans of
// its own pieces. Every accept signal must leave one line in data.txt, and
// nothing else may write there.
#include "mode_harness.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string book(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> scans = FuzzScansOf(book, 12);
    int accepts = FuzzModeRun(15203, {{"book.txt", book}}, {"data.txt"}, scans);
    std::string result = FuzzReadFile("data.txt");
    if (std::count(result.begin(), result.end(), '\n') != accepts) abort();
    return 0;
}
