// The floors of the dock benchmarks. See dock_floor.h.
#include "dock_floor.h"

#include "util/textutil.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Loads comma-separated files into ordered maps and makes small durable writes, as a plain
// yardstick for timing. FloorReadLines gathers each line, SplitCells cuts it up, and a callback
// turns the cells into a map entry, reaching its target through the user pointer. Fit gives each
// key a fixed width, padding with blanks or cutting, so lookups match only when both sides use the
// same widths. The disk functions share the descriptor in FloorDisk, which FloorDiskOpen must set
// first.
std::string Fit(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

const std::string& Cell(const std::vector<std::string>& cells, size_t i) {
    static const std::string empty;
    return i < cells.size() ? cells[i] : empty;
}

// Yields at least one cell, even for an empty line. Quotes are dropped without protecting a comma,
// so "a,b" in quotes still gives two cells.
void SplitCells(const std::string& line, std::vector<std::string>* cells) {
    cells->assign(1, std::string());
    for (char c : line) {
        if (c == ',' || c == '\a') {
            cells->emplace_back();
        } else if (c != '"') {
            cells->back().push_back(c);
        }
    }
}

struct DispatchLoad {
    FloorDispatch* floor;
    int serial;
};

void BookLine(void* user, const std::vector<std::string>& cells) {
    DispatchLoad* load = static_cast<DispatchLoad*>(user);
    // Padding each part to 50 keeps neighbours apart: AB with C and A with BC would otherwise join
    // into the same key.
    std::string key = Fit(Cell(cells, 1), 50) + Fit(Cell(cells, 2), 50) + Fit(Cell(cells, 3), 50);
    std::string pack = Fit(Cell(cells, 0), 25);
    if (pack.find_first_not_of(' ') == std::string::npos) {
        // The serial advances even when emplace rejects a repeated key, so it counts requirement
        // lines, not distinct requirements.
        load->floor->requirements.emplace(key, load->serial++);
        return;
    }
    // Only requirements read so far are found; a pack line standing before its requirement gets
    // -1.
    auto found = load->floor->requirements.find(key);
    char serial[32];
    ZeroPadInt(found == load->floor->requirements.end() ? -1 : found->second, 5, serial);
    load->floor->book.emplace(pack, FloorBookEntry{serial, Fit(Cell(cells, 4), 10), false});
}

void DataLine(void* user, const std::vector<std::string>& cells) {
    FloorDispatch* floor = static_cast<FloorDispatch*>(user);
    std::string pack = Fit(Cell(cells, 0), 25);
    auto book = floor->book.find(pack);
    // A pack missing from the book keeps ten blanks, the width BookLine gives a weight.
    std::string weight(10, ' ');
    if (book != floor->book.end()) {
        book->second.loaded = true;
        weight = book->second.weight;
    }
    floor->loaded.emplace(pack, FloorLoadedEntry{Fit(Cell(cells, 1), 2), weight});
}

struct ReportLoad {
    std::map<std::string, int>* report;
    int line;
};

void ReportLine(void* user, const std::vector<std::string>& cells) {
    ReportLoad* load = static_cast<ReportLoad*>(user);
    if (load->line > 0) load->report->emplace(Fit(Cell(cells, 5), 25), load->line);
    ++load->line;
}

} // namespace

bool FloorReadLines(const std::string& path,
                    void (*line)(void* user, const std::vector<std::string>& cells), void* user) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    char block[20480];
    // Outlives each block, so a line cut by a block boundary is completed from the next read.
    std::string text;
    std::vector<std::string> cells;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (block[i] == '\n') {
                SplitCells(text, &cells);
                line(user, cells);
                text.clear();
            } else if (block[i] != '\r') {
                text.push_back(block[i]);
            }
        }
    }
    // The last line may lack its newline.
    if (!text.empty()) {
        SplitCells(text, &cells);
        line(user, cells);
    }
    close(fd);
    return true;
}

void FloorDispatchLoad(FloorDispatch* floor, const std::string& bookPath,
                       const std::string& dataPath) {
    DispatchLoad load = {floor, 0};
    // The book goes first because DataLine looks packs up in it for their weight and loaded mark.
    FloorReadLines(bookPath, BookLine, &load);
    FloorReadLines(dataPath, DataLine, floor);
}

void FloorReportLoad(std::map<std::string, int>* report, const std::string& path) {
    ReportLoad load = {report, 0};
    FloorReadLines(path, ReportLine, &load);
}

bool FloorDiskOpen(FloorDisk* disk, const std::string& path, const std::string& content) {
    disk->fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (disk->fd < 0) return false;
    bool written =
        write(disk->fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // Syncing here keeps the first measured write from also paying for the initial content.
    return written && fdatasync(disk->fd) == 0;
}

void FloorDiskAppend(FloorDisk* disk, const std::string& line) {
    lseek(disk->fd, 0, SEEK_END);
    if (write(disk->fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        fdatasync(disk->fd);
    }
}

void FloorDiskRewrite(FloorDisk* disk, long offset, char byte) {
    if (pwrite(disk->fd, &byte, 1, offset) == 1) fdatasync(disk->fd);
}

void FloorDiskClose(FloorDisk* disk) {
    if (disk->fd >= 0) close(disk->fd);
    // With -1 stored, a second close does nothing.
    disk->fd = -1;
}
