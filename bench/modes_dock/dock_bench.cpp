// Packs For Dispatch and Loading Report on large devices, each figure beside
// its floor in the same run:
//   DispatchOpen  the form opened with a book.txt of 200,000 lines (300
//                 requirement lines, the rest packs) and a data.txt of 20,000
//                 loaded packs, against reading both files with a plain block
//                 reader into std::map (FloorDispatchLoad);
//   DispatchScan  one accepted scan (1,000 in a row) with 2,000, 20,000 and
//                 200,000 packs loaded before (the same booking of 200,000
//                 lines), against one durable append of the same line;
//   ReportOpen    the form opened with an LR.TXT of 50,000 planned packs,
//                 against a block reader into std::map;
//   ReportScan    one accepted scan (1,000 in a row: the status byte rewritten
//                 in place) against one durable one-byte rewrite;
//   ReportCarryOver the form opened with an LR.TXT of 100,000 lines and an
//                 LR.PRV carrying 10,000 loaded packs over, against reading both
//                 with a block reader into std::map and writing the same
//                 10,000 status bytes into a copy of the report, made durable
//                 by one sync.
// Each scan's floor is measured right after it, so both meet the disk in the
// same state. The device is this executable's folder.
#include "dock_floor.h"

#include "app/appcontext.h"
#include "display/headless.h"
#include "forms/scanform.h"
#include "modes/dispatch.h"
#include "modes/loading_report.h"
#include "resources/resource.h"
#include "windows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kBookLines = 200000;
constexpr int kRequirements = 300;
constexpr int kBookedPacks = kBookLines - kRequirements;
constexpr int kOpeningLoaded = 20000;
constexpr int kReportPacks = 50000;
constexpr int kScans = 1000;
constexpr int kCarryReportPacks = 99999; // with its header, 100,000 lines
constexpr int kCarriedPacks = 10000;
constexpr int kCarryStep = kCarryReportPacks / kCarriedPacks;

using Clock = std::chrono::steady_clock;

// The packs scanned: kScans booked packs spread over the booking, never
// among those loaded before.
constexpr int kScanStep = kBookedPacks / kScans;
int ScannedPack(int k) {
    return k * kScanStep + kScanStep / 2;
}
bool IsScannedPack(int i) {
    return i % kScanStep == kScanStep / 2 && i / kScanStep < kScans;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string DevicePath(const char* name) {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, length > 0 ? static_cast<size_t>(length) : 0);
    return exe.substr(0, exe.rfind('/') + 1) + name;
}

void WriteDeviceFile(const char* name, const std::string& bytes) {
    int fd = open(DevicePath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) fsync(fd);
    close(fd);
}

std::string PackName(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "PK%08d", i);
    return text;
}

// Requirement r: material, batch and grade; its packs are spread over all.
std::string RequirementCells(int r) {
    char text[64];
    std::snprintf(text, sizeof text, "MAT%03d,BATCH%03d,GRADE%d", r, r, r % 7);
    return text;
}

std::string dataFile; // data.txt of kOpeningLoaded packs, as each opening finds it

// data.txt with count packs loaded, spread over the booked packs that are not
// scanned; past those (198,700), packs outside the booking.
std::string LoadedPacks(int count) {
    std::vector<int> unscanned;
    for (int i = 0; i < kBookedPacks; ++i) {
        if (!IsScannedPack(i)) unscanned.push_back(i);
    }
    const long available = static_cast<long>(unscanned.size());
    std::string data;
    char line[64];
    for (long i = 0; i < count; ++i) {
        std::string pack = count <= available ? PackName(unscanned[i * available / count])
                           : i < available    ? PackName(unscanned[i])
                                              : "XK" + PackName(static_cast<int>(i)).substr(2);
        std::snprintf(line, sizeof line, "%s,L%ld\r\n", pack.c_str(), i % 10);
        data += line;
    }
    return data;
}

void MakeDispatchDevice() {
    std::string book;
    char line[128];
    for (int r = 0; r < kRequirements; ++r) {
        std::snprintf(line, sizeof line, ",%s,99999999,\r\n", RequirementCells(r).c_str());
        book += line;
    }
    for (int i = 0; i < kBookLines - kRequirements; ++i) {
        std::snprintf(line, sizeof line, "%s,%s,12.5,\r\n", PackName(i).c_str(),
                      RequirementCells(i % kRequirements).c_str());
        book += line;
    }
    WriteDeviceFile("book.txt", book);
    dataFile = LoadedPacks(kOpeningLoaded);
}

// Every line is 64 bytes long, so that the floor's rewrites step by 64.
std::string ReportLine(int i) {
    char line[128];
    std::snprintf(line, sizeof line, "01/02/2026,DC%04d,M1,B1,G1,%s,N,Steel,Batch,Prime,ACME\r\n",
                  i / 100, PackName(i).c_str());
    return line;
}

const char kReportHeader[] = "TRUCK7,,,,,,N,,,,\r\n";

void MakeReportDevice() {
    std::string report = kReportHeader;
    for (int i = 0; i < kReportPacks; ++i) report += ReportLine(i);
    WriteDeviceFile("LR.TXT", report);
}

LRESULT BenchMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void OpenDevice() {
    static bool open = false;
    if (open) return;
    open = true;
    HeadlessReset();
    appContext.instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = BenchMainProc;
    windowClass.hInstance = appContext.instance;
    windowClass.lpszClassName = u"DockBench";
    RegisterClassW(&windowClass);
    appContext.mainWindow = CreateWindowExW(0, u"DockBench", u"Dock", WS_VISIBLE, 0, 0, 240, 320,
                                            nullptr, nullptr, appContext.instance, nullptr);
    MakeDispatchDevice();
    MakeReportDevice();
}

// One run of a form: work() is called once the form is open and waits for
// input, then the form is closed.
struct FormRun {
    void (*work)(FormRun* run);
    Clock::time_point opened;
    benchmark::State* state;
    bool done;
};

int FormRunIdle(void* user) {
    FormRun* run = static_cast<FormRun*>(user);
    if (!run->done) {
        run->opened = Clock::now();
        run->done = true;
        if (run->work) run->work(run);
    }
    return HeadlessCaptionClose() ? HEADLESS_ACTED : HEADLESS_DONE;
}

// Runs start with the idle hook; returns the time from start to the open form.
double FormRunTimed(FormRun* run, int (*start)()) {
    run->done = false;
    HeadlessSetIdleHook(FormRunIdle, run);
    Clock::time_point begin = Clock::now();
    start();
    HeadlessSetIdleHook(nullptr, nullptr);
    return Seconds(begin, run->opened);
}

void ReportRatio(benchmark::State& state, double mode, double floor, const char* unit,
                 double scale) {
    state.counters[std::string("floor_") + unit] = floor / state.iterations() * scale;
    state.counters["ratio"] = mode / floor;
}

// --- Packs For Dispatch ---

// Opens the form each iteration beside its floor; prepare() runs untimed
// first, floor() reads the same files into std::map.
void MeasureOpening(benchmark::State& state, int (*start)(), void (*prepare)(), void (*floor)()) {
    OpenDevice();
    FormRun run = {nullptr, {}, &state, false};
    double modeTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        prepare();
        Clock::time_point begin = Clock::now();
        floor();
        double floorTime = Seconds(begin, Clock::now());
        double modeTime = FormRunTimed(&run, start);
        state.SetIterationTime(modeTime);
        modeTotal += modeTime;
        floorTotal += floorTime;
    }
    ReportRatio(state, modeTotal, floorTotal, "ms", 1e3);
}

void DispatchPrepare() {
    WriteDeviceFile("data.txt", dataFile);
}

void DispatchFloorOpen() {
    FloorDispatch maps;
    FloorDispatchLoad(&maps, DevicePath("book.txt"), DevicePath("data.txt"));
    benchmark::DoNotOptimize(maps.loaded.size());
}

void DispatchOpen(benchmark::State& state) {
    MeasureOpening(state, StartDispatchForm, DispatchPrepare, DispatchFloorOpen);
}

struct DispatchScans {
    FloorDisk disk;
    double mode = 0;
    double modeCpu = 0;
    double append = 0;
    double appendCpu = 0;
};

double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

DispatchScans* dispatchScans = nullptr;

// Each scan is a booked pack not loaded yet; its floor, the same line
// appended durably to a file of the same size, is made right after it.
void DispatchScanWork(FormRun* run) {
    DispatchScans* scans = dispatchScans;
    ScanForm* form = appContext.currentForm;
    // Every pack goes to the location data.txt ended on.
    char location[256];
    std::string tail = std::string(",") + GetFieldText(form, IDC_LOCATION, location) + "\r\n";
    int next = 0;
    for (auto _ : *run->state) {
        std::string pack = PackName(ScannedPack(next++));
        double cpu = ThreadSeconds();
        Clock::time_point begin = Clock::now();
        appContext.scanReceiver(form, pack.c_str(), 0);
        Clock::time_point scanned = Clock::now();
        double cpuScanned = ThreadSeconds();
        scans->modeCpu += cpuScanned - cpu;
        FloorDiskAppend(&scans->disk, pack + tail);
        Clock::time_point appended = Clock::now();
        scans->appendCpu += ThreadSeconds() - cpuScanned;
        run->state->SetIterationTime(Seconds(begin, scanned));
        scans->mode += Seconds(begin, scanned);
        scans->append += Seconds(scanned, appended);
    }
}

// state.range(0) packs loaded before the form opens.
void DispatchScan(benchmark::State& state) {
    OpenDevice();
    std::string loaded = LoadedPacks(static_cast<int>(state.range(0)));
    WriteDeviceFile("data.txt", loaded);
    DispatchScans scans;
    FloorDiskOpen(&scans.disk, DevicePath("floor.txt"), loaded);
    dispatchScans = &scans;
    FormRun run = {DispatchScanWork, {}, &state, false};
    FormRunTimed(&run, StartDispatchForm);
    FloorDiskClose(&scans.disk);
    state.counters["append_us"] = scans.append / state.iterations() * 1e6;
    // Processor time of the thread, the system's share of each sync included.
    state.counters["cpu_us"] = scans.modeCpu / state.iterations() * 1e6;
    state.counters["append_cpu_us"] = scans.appendCpu / state.iterations() * 1e6;
    state.counters["ratio"] = scans.mode / scans.append;
}

// --- Loading Report ---

void ReportPrepare() {
    MakeReportDevice();
}

void ReportFloorOpen() {
    std::map<std::string, int> report;
    FloorReportLoad(&report, DevicePath("LR.TXT"));
    benchmark::DoNotOptimize(report.size());
}

void ReportOpen(benchmark::State& state) {
    MeasureOpening(state, StartLoadingReportForm, ReportPrepare, ReportFloorOpen);
}

struct ReportScans {
    FloorDisk disk;
    long offset = 0;
    double mode = 0;
    double floor = 0;
};

ReportScans* reportScans = nullptr;

void ReportScanWork(FormRun* run) {
    ReportScans* scans = reportScans;
    ScanForm* form = appContext.currentForm;
    int next = 0;
    for (auto _ : *run->state) {
        std::string pack = PackName(next++);
        Clock::time_point begin = Clock::now();
        appContext.scanReceiver(form, pack.c_str(), 0);
        Clock::time_point scanned = Clock::now();
        FloorDiskRewrite(&scans->disk, scans->offset, 'Y');
        scans->offset += 64;
        Clock::time_point rewritten = Clock::now();
        run->state->SetIterationTime(Seconds(begin, scanned));
        scans->mode += Seconds(begin, scanned);
        scans->floor += Seconds(scanned, rewritten);
    }
}

void ReportScan(benchmark::State& state) {
    OpenDevice();
    MakeReportDevice();
    ReportScans scans;
    std::string content;
    for (int i = 0; i < kReportPacks; ++i) content += ReportLine(i);
    FloorDiskOpen(&scans.disk, DevicePath("floor.txt"), content);
    scans.offset = static_cast<long>(ReportLine(0).find(",N,") + 1);
    reportScans = &scans;
    FormRun run = {ReportScanWork, {}, &state, false};
    FormRunTimed(&run, StartLoadingReportForm);
    FloorDiskClose(&scans.disk);
    ReportRatio(state, scans.mode, scans.floor, "us", 1e6);
}

// --- carrying an earlier report over ---

std::string carryReport; // LR.TXT as each opening finds it

void CarryPrepare() {
    WriteDeviceFile("LR.TXT", carryReport);
    std::string previous;
    for (int k = 0; k < kCarriedPacks; ++k) {
        previous += "x,x,x,x,x," + PackName(k * kCarryStep) + ",Y,x,x,x,x\r\n";
    }
    WriteDeviceFile("LR.PRV", previous);
}

// The same reading into std::map, then the same 10,000 status bytes written
// into a copy of the report and made durable together.
FloorDisk carryDisk;

void PreviousLine(void* user, const std::vector<std::string>& cells) {
    auto* previous = static_cast<std::map<std::string, char>*>(user);
    if (cells.size() > 6) previous->emplace(cells[5], cells[6].empty() ? ' ' : cells[6][0]);
}

void CarryFloor() {
    std::map<std::string, int> report;
    std::map<std::string, char> previous;
    FloorReportLoad(&report, DevicePath("LR.TXT"));
    FloorReadLines(DevicePath("LR.PRV"), PreviousLine, &previous);
    const long status = static_cast<long>(ReportLine(0).find(",N,") + 1);
    const long header = static_cast<long>(sizeof kReportHeader - 1);
    for (int k = 0; k < kCarriedPacks; ++k) {
        long offset = header + static_cast<long>(k * kCarryStep) * 64 + status;
        if (pwrite(carryDisk.fd, "Y", 1, offset) != 1) break;
    }
    fdatasync(carryDisk.fd);
    benchmark::DoNotOptimize(report.size() + previous.size());
}

void ReportCarryOver(benchmark::State& state) {
    carryReport = kReportHeader;
    for (int i = 0; i < kCarryReportPacks; ++i) carryReport += ReportLine(i);
    FloorDiskOpen(&carryDisk, DevicePath("floor.txt"), carryReport);
    MeasureOpening(state, StartLoadingReportForm, CarryPrepare, CarryFloor);
    FloorDiskClose(&carryDisk);
    MakeReportDevice();
}

} // namespace

BENCHMARK(DispatchOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DispatchScan)
    ->UseManualTime()
    ->Iterations(kScans)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000);
BENCHMARK(ReportOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ReportScan)->UseManualTime()->Iterations(kScans)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReportCarryOver)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
