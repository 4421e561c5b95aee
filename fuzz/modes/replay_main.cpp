// Replays a fuzz target's kept inputs as a test: every file named on the
// command line, or found in a folder named there, goes through
// LLVMFuzzerTestOneInput once. Exit status 0 when all ran (a finding aborts).
#include "mode_harness.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void Replay(const std::filesystem::path& path, int* count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++*count;
}
} // namespace

int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; i++) {
        std::filesystem::path path(argv[i]);
        if (!std::filesystem::exists(path)) continue; // an empty corpus is not kept by git
        if (!std::filesystem::is_directory(path)) {
            Replay(path, &count);
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file()) Replay(entry.path(), &count);
        }
    }
    FuzzModeEnd();
    std::printf("%d inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
