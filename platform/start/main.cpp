// Process start-up: the options, then WinMain with the chosen display.
//
//   ostrascan                 the terminal display
//   ostrascan --script FILE   headless, driven by FILE (- for standard input)
//   ostrascan --replay FILE   the script that replays a journal, on standard output
//   ostrascan --help          what this says
//   ostrascan --version       the version and the source it was built from
//   --device DIR              (with any) DIR is the program's directory
//
// The program's directory is the executable's unless --device or
// OSTRA_DEVICE names another: data files are looked up there, whatever the
// current directory; the scanner driver libraries only ever beside the
// executable.
#include "build_version.h"
#include "device_option.h"
#include "journal_replay.h"
#include "script_runner.h"
#include "terminal_start.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

const char kUsage[] =
    "usage: ostrascan [--device DIR] [--script FILE | --replay JOURNAL | --help | --version]\n"
    "\n"
    "The warehouse barcode application. Its data files (bin.txt, book.txt,\n"
    "LR.TXT, ...) live in the executable's own folder, or in DIR with\n"
    "--device DIR (or OSTRA_DEVICE=DIR in the environment; the option wins):\n"
    "one folder per device. The scanner driver libraries (SCANAPIAX.dll,\n"
    "SYSAPIAX.DLL) always load from the executable's own folder.\n"
    "\n"
    "  (no option)      run in this terminal\n"
    "  --script FILE    run headless on a 240 x 320 screen, taking the input\n"
    "                   from FILE (- for standard input) and writing the\n"
    "                   transcript of what the device shows to standard output;\n"
    "                   exit status 0 when every expect held, 1 when one failed,\n"
    "                   2 after an error (see docs/script.md)\n"
    "  --device DIR     take the data files from DIR and write them there\n"
    "  --replay JOURNAL write the script that replays a journal.txt (the\n"
    "                   day's events) to standard output (see docs/script.md)\n"
    "  --help           show this text\n"
    "  --version        show the version and the source it was built from\n"
    "\n"
    "The scanner driver also reads barcodes, one per line, from the serial\n"
    "device or FIFO named in OSTRA_SCANNER_DEVICE (e.g. a USB scanner in serial\n"
    "mode). In the terminal, a keyboard-wedge scanner's reads are told from\n"
    "typing by their speed; OSTRA_WEDGE_GAP_MS, OSTRA_WEDGE_MIN_LENGTH,\n"
    "OSTRA_WEDGE_PREFIX and OSTRA_ESCAPE_MS adjust that and the keys (see\n"
    "docs/keys.md).\n";

int Usage(FILE* out, int status) {
    std::fputs(kUsage, out);
    return status;
}

int Version(void) {
    std::printf("ostrascan %s (built from %s)\n", OSTRA_VERSION, OSTRA_BUILD_SOURCE);
    return 0;
}

// Says which argument is wrong: the first one not understood, or the one
// that lacks its value.
int BadOptions(int argc, char** argv) {
    const char* wrong = nullptr;
    const char* why = "unknown option";
    for (int i = 1; i < argc && !wrong; ++i) {
        const char* arg = argv[i];
        bool takesFile = std::strcmp(arg, "--script") == 0 || std::strcmp(arg, "--replay") == 0;
        if (takesFile && i + 1 >= argc) {
            wrong = arg, why = "missing the FILE after";
        } else if (takesFile) {
            ++i;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0) {
            if (argc > 2) wrong = arg, why = "no other argument goes with";
        } else {
            wrong = arg;
            if (arg[0] != '-') why = "unexpected argument";
        }
    }
    if (wrong)
        std::fprintf(stderr, "ostrascan: %s %s\n", why, wrong);
    else
        std::fprintf(stderr, "ostrascan: options that do not go together\n");
    return Usage(stderr, 2);
}

int RunScript(const char* name) {
    if (std::strcmp(name, "-") == 0) return ScriptRunProgram(&std::cin);
    std::ifstream script(name, std::ios::binary);
    if (!script) {
        std::fprintf(stderr, "ostrascan: cannot read the script %s\n", name);
        return SCRIPT_EXIT_ERROR;
    }
    return ScriptRunProgram(&script);
}

int Replay(const char* name) {
    std::ifstream journal(name, std::ios::binary);
    if (!journal) {
        std::fprintf(stderr, "ostrascan: cannot read the journal %s\n", name);
        return 2;
    }
    return JournalReplayScript(&journal, &std::cout, &std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    if (!DeviceOptionTake(&argc, argv)) return 2;
    if (argc == 1) return TerminalRunProgram();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Usage(stdout, 0);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return Version();
    if (argc == 3 && std::strcmp(argv[1], "--script") == 0) return RunScript(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return Replay(argv[2]);
    return BadOptions(argc, argv);
}
