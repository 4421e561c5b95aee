// Bins After Storage on a large device, each figure beside its floor in the
// same run:
//   (a) opening the form with a bin.txt of 10,000 bins and a kept binpack.txt
//       of 100,000 lines, against reading the same two files with a plain
//       block reader and inserting the same keys (bin; pack; bin + pack, each
//       at its width) into std::map;
//   (b) handling one scan (1,000 in a row: a new bin now and then, new packs
//       otherwise) in the open form, against one durable append of the same
//       line (write + fdatasync) to a file in the same folder, made right
//       after each scan (counters floor_us and ratio).
// The device is this executable's folder; the data files are made there at
// start-up. Run from the build: bench/modes_bins/device/bins_bench
#include "app/appcontext.h"
#include "app/shell.h"
#include "display/headless.h"
#include "modes/bin_update.h"
#include "windows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBins = 10000;
constexpr int kKeptPacks = 100000;
constexpr int kScans = 1000;
constexpr int kScansPerBin = 50;

using Clock = std::chrono::steady_clock;

std::string DeviceFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, length > 0 ? static_cast<size_t>(length) : 0);
    return exe.substr(0, exe.rfind('/'));
}

std::string DevicePath(const char* name) {
    return DeviceFolder() + "/" + name;
}

std::string BinName(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "BIN-%05d", i);
    return text;
}

std::string keptPacks; // binpack.txt as each opening finds it

void WriteDeviceFile(const char* name, const std::string& bytes) {
    FILE* out = std::fopen(DevicePath(name).c_str(), "wb");
    if (out == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // On disk before anything is timed: the first timed sync must not carry it.
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
}

void MakeDevice() {
    std::string bins;
    for (int i = 0; i < kBins; i++) bins += BinName(i) + "\r\n";
    WriteDeviceFile("bin.txt", bins);
    char line[64];
    for (int i = 0; i < kKeptPacks; i++) {
        // Scattered over the bins, as a day's put-away is.
        int bin = static_cast<int>((i * 7919L) % kBins);
        std::snprintf(line, sizeof line, "%s,PK%010d\r\n", BinName(bin).c_str(), i);
        keptPacks += line;
    }
    WriteDeviceFile("binpack.txt", keptPacks);
}

// --- the form, driven through the headless display ---

struct Session {
    benchmark::State* state;
    int idleCalls;
    Clock::time_point opened;
    void (*work)(Session* session); // run once the form is open, or null
};

int SessionIdle(void* user) {
    Session* session = static_cast<Session*>(user);
    ViewMessageBox box;
    if (HeadlessBox(&box)) return HeadlessAnswer(IDYES) ? HEADLESS_ACTED : HEADLESS_DONE;
    if (session->idleCalls++ == 0) {
        session->opened = Clock::now();
        if (session->work != nullptr) session->work(session);
        return HeadlessPress(VK_ESCAPE) ? HEADLESS_ACTED : HEADLESS_DONE;
    }
    return HEADLESS_DONE;
}

// Opens the form on the kept files, calls work once it is open, closes it.
// Returns the time from the command to the open form.
double RunSession(benchmark::State* state, void (*work)(Session*)) {
    WriteDeviceFile("binpack.txt", keptPacks);
    Session session = {state, 0, {}, work};
    HeadlessSetIdleHook(SessionIdle, &session);
    Clock::time_point start = Clock::now();
    SendMessageW(appContext.mainWindow, WM_COMMAND, 15101, 0);
    HeadlessSetIdleHook(nullptr, nullptr);
    return std::chrono::duration<double>(session.opened - start).count();
}

void BM_OpenBinUpdateForm(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(RunSession(&state, nullptr));
}
BENCHMARK(BM_OpenBinUpdateForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// --- floor (a): a plain block reader and std::map ---

// Calls line(begin, end) for every line of the file, read in 20480-byte blocks.
template <typename LineFn> void ReadLines(const std::string& path, LineFn line) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    char block[20480];
    std::string carry;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
        const char* p = block;
        const char* end = block + got;
        while (p < end) {
            const char* lf =
                static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (lf == nullptr) {
                carry.append(p, end);
                break;
            }
            carry.append(p, lf);
            line(carry);
            carry.clear();
            p = lf + 1;
        }
    }
    if (!carry.empty()) line(carry);
    close(fd);
}

std::string Padded(const std::string& text, size_t width) {
    std::string cell = text.substr(0, width);
    cell.resize(width, ' ');
    return cell;
}

void BM_OpenFloorBlockReaderAndMap(benchmark::State& state) {
    for (auto _ : state) {
        std::map<std::string, int> bins, packs, packsByBin;
        int row = 0;
        ReadLines(DevicePath("binpack.txt"), [&](std::string& line) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t comma = line.find(',');
            std::string bin = Padded(line.substr(0, comma), 50);
            std::string pack = Padded(comma == std::string::npos ? "" : line.substr(comma + 1), 25);
            packs.emplace(pack, row);
            packsByBin.emplace(bin + pack, row++);
        });
        ReadLines(DevicePath("bin.txt"), [&](std::string& line) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            bins.emplace(Padded(line.substr(0, line.find(',')), 50), row++);
        });
        benchmark::DoNotOptimize(bins.size() + packs.size() + packsByBin.size());
    }
}
BENCHMARK(BM_OpenFloorBlockReaderAndMap)->Unit(benchmark::kMillisecond)->Iterations(10);

// --- (b) one scan in the open form, and its floor beside it ---

// Each pack scan is followed by one durable append of the line it wrote to a
// file of its own in the same folder, so that both meet the same disk at the
// same moment. Bin labels write nothing and get no floor: the ratio charges
// them to the mode.

std::string ScanText(int i) {
    if (i % kScansPerBin == 0) return BinName((i / kScansPerBin) * 37 % kBins);
    char text[32];
    std::snprintf(text, sizeof text, "NEW%010d", i);
    return text;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void ScanAll(Session* session) {
    benchmark::State& state = *session->state;
    std::string floorPath = DevicePath("floor.txt");
    int floor = open(floorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    std::string bin;
    double scans = 0;
    double floors = 0;
    int i = 0;
    for (auto _ : state) {
        std::string text = ScanText(i++);
        Clock::time_point start = Clock::now();
        HandleBinPackScan(appContext.currentForm, text.c_str());
        Clock::time_point handled = Clock::now();
        state.SetIterationTime(Seconds(start, handled));
        scans += Seconds(start, handled);
        if (text.rfind("BIN-", 0) == 0) {
            bin = text;
            continue;
        }
        std::string line = bin + "," + text + "\r\n";
        start = Clock::now();
        if (write(floor, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        fdatasync(floor);
        floors += Seconds(start, Clock::now());
    }
    close(floor);
    unlink(floorPath.c_str());
    state.counters["floor_us"] = floors * 1e6 / i;
    state.counters["ratio"] = floors > 0 ? scans / floors : 0;
}

void BM_HandleBinPackScan(benchmark::State& state) {
    RunSession(&state, ScanAll);
}
BENCHMARK(BM_HandleBinPackScan)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kScans);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MakeDevice();
    HeadlessReset();
    if (!InitInstance(GetModuleHandleW(nullptr), SW_SHOW)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
