// A second process for the loading report tests: opens the file named on
// its command line through the platform without sharing, prints "held" once
// it has it, and keeps it until its standard input ends.
#include "windows.h"

#include "testhooks.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    WCHAR path[1024];
    if (OstraHostToPlatformPath(argv[1], path, 1024) < 0) return 2;
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
