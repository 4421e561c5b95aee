// One device folder collected: the files found by name or followed by
// identity, each read from its checkpoint to its end.
#include "collector.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "commit.h"
#include "line_reader.h"
#include "records.h"

namespace host {

std::string HeadOf(const char* first, size_t n) {
    const void* lf = std::memchr(first, '\n', n);
    if (lf) return std::string(first, static_cast<const char*>(lf) - first + 1);
    if (n >= kHeadBytes) return std::string(first, kHeadBytes);
    return std::string();
}

DeviceSpec DeviceParse(const std::string& arg, const std::string& archive) {
    DeviceSpec spec;
    size_t eq = arg.find('=');
    spec.folder = eq == std::string::npos ? arg : arg.substr(eq + 1);
    while (spec.folder.size() > 1 && spec.folder.back() == '/') spec.folder.pop_back();
    if (eq != std::string::npos) {
        spec.name = arg.substr(0, eq);
    } else {
        size_t slash = spec.folder.rfind('/');
        spec.name = slash == std::string::npos ? spec.folder : spec.folder.substr(slash + 1);
    }
    spec.archive = !archive.empty() && archive[0] == '/' ? archive : spec.folder + "/" + archive;
    return spec;
}

namespace {

constexpr size_t kBlock = 65536;
constexpr size_t kBatchLines = 5000;
constexpr size_t kBatchBytes = 4 << 20;
constexpr int64_t kProgramLineLimit = 2047;  // the longest line the program reads as one

// The files the program writes, by the names it gives them.
const KindInfo* LiveKind(const std::string& name) {
    if (name == "journal.old") return &KindOf(FileKind::Journal);
    return KindByFile(name);
}

// A file in the archive folder, by how its name starts (binpack-0812.txt).
const KindInfo* ArchivedKind(const std::string& name) {
    static const std::pair<const char*, FileKind> prefixes[] = {
        {"binpack", FileKind::Binpack}, {"q4pbl", FileKind::Q4pbl}, {"data", FileKind::Dispatch},
        {"lr", FileKind::Report},       {"journal", FileKind::Journal}};
    if (name.size() > 4 && !strcasecmp(name.c_str() + name.size() - 4, ".prv")) return nullptr;
    for (const auto& [prefix, kind] : prefixes)
        if (!strncasecmp(name.c_str(), prefix, std::strlen(prefix))) return &KindOf(kind);
    return nullptr;
}

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

std::vector<std::string> ListFolder(const std::string& folder, int* error) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        *error = errno;
        return names;
    }
    *error = 0;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name[0] == '.') continue;
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int64_t MtimeNs(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

void Collector::Forget() {
    loaded_ = false;
    open_.clear();
    done_.clear();
}

void Collector::Load() {
    open_.clear();
    done_.clear();
    db_.Each("SELECT id, file, fs_dev, fs_ino, head, reborn, start_offset, path, taken_offset, "
             "taken_lines, state, COALESCE(last_commit, first_seen) FROM generations "
             "WHERE device = ? AND state = 'open'",
             {spec_.name}, [&](const Row& r) {
                 const KindInfo* kind = KindByFile(r.Str(1));
                 if (!kind) return;
                 Generation g;
                 g.id = r.Int(0);
                 g.kind = kind->kind;
                 g.dev = r.Int(2);
                 g.ino = r.Int(3);
                 g.head = r.Str(4);
                 g.reborn = r.Int(5);
                 g.start = r.Int(6);
                 g.path = r.Str(7);
                 g.offset = r.Int(8);
                 g.lines = r.Int(9);
                 g.state = r.Str(10);
                 g.lastCommit = r.Str(11);
                 open_[g.ino] = std::move(g);
             });
    loaded_ = true;
}

int64_t Collector::Pass() {
    if (!loaded_) Load();
    committed_ = 0;
    int error = 0;
    std::vector<std::string> names = ListFolder(spec_.folder, &error);
    if (error) {
        ReportFolder("cannot read the folder " + spec_.folder + ": " + std::strerror(error));
        return 0;
    }
    if (!folderError_.empty() || !folderErrorStored_) ReportFolder("");
    // The archive folder first, by each file's path relative to the device
    // folder when it lies inside it: a file moved there before the host first
    // saw it is older than the one made anew at its name, and its generation
    // must come first, as the files' order is.
    std::string prefix = spec_.archive;
    if (prefix.rfind(spec_.folder + "/", 0) == 0) prefix = prefix.substr(spec_.folder.size() + 1);
    for (const auto& name : ListFolder(spec_.archive, &error))
        Visit(prefix + "/" + name, spec_.archive + "/" + name, true);
    for (const auto& name : names) Visit(name, spec_.folder + "/" + name, false);
    WriteCollected();
    return committed_;
}

void Collector::ReportFolder(const std::string& error) {
    if (error == folderError_ && folderErrorStored_) return;
    if (!error.empty())
        std::fprintf(stderr, "ostrascan-host: device %s: %s; trying again\n", spec_.name.c_str(),
                     error.c_str());
    else if (!folderError_.empty())
        std::fprintf(stderr, "ostrascan-host: device %s: the folder can be read again\n",
                     spec_.name.c_str());
    folderError_ = error;
    CommitDeviceState(db_, spec_.name, spec_.folder, error);
    folderErrorStored_ = true;
}

void Collector::Visit(const std::string& rel, const std::string& full, bool inArchive) {
    std::string name = rel.substr(rel.rfind('/') + 1);
    if (name == "collected.txt" || name == "collected.tmp") return;
    // Regular files only, never through a symbolic link: whoever can write
    // the device folder must not make the host read another file.
    struct stat st;
    if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const KindInfo* kind = inArchive ? ArchivedKind(name) : LiveKind(name);
    if (!open_.count(int64_t(st.st_ino)) && !kind) return;
    Fd file(open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;  // gone meanwhile
    Key key = int64_t(st.st_ino);
    char first[kHeadBytes];
    ssize_t n = pread(file.fd, first, sizeof first, 0);
    if (n < 0) return;
    std::string head = HeadOf(first, size_t(n));
    auto it = open_.find(key);
    if (it != open_.end()) {
        Generation& gen = it->second;
        bool same = size_t(n) >= gen.head.size() && !std::memcmp(first, gen.head.data(), gen.head.size());
        if (!same || st.st_size < gen.offset) return Shrunk(gen, file.fd, st, rel, head);
        if (Rewritten(gen, file.fd))
            return Shrunk(gen, file.fd, st, rel, head, gen.lastStart);
        return Follow(gen, file.fd, st, rel);
    }
    if (!kind || head.empty() || done_.count({key, head})) return;
    if (Generation* gen = Find(file.fd, int64_t(st.st_dev), key, kind->kind, head, rel)) Follow(*gen, file.fd, st, rel);
}

// The generation of a file the host does not follow yet: the one the
// database holds for its identity (another host's, or this one's before a
// restart), or a new one.
Generation* Collector::Find(int fd, int64_t dev, Key key, FileKind kind, const std::string& head,
                            const std::string& rel) {
    auto lookup = [&] {
        return db_.One("SELECT id, file, reborn, start_offset, path, taken_offset, taken_lines, "
                       "state, COALESCE(last_commit, first_seen) FROM generations "
                       "WHERE device = ? AND fs_ino = ? AND head = ? ORDER BY reborn DESC",
                       {spec_.name, key, Param::Blob(head)});
    };
    auto row = lookup();
    if (!row || row->Str(7) == "shrunk") {
        Generation fresh;
        fresh.kind = kind;
        fresh.dev = dev;
        fresh.ino = key;
        fresh.head = head;
        fresh.reborn = row ? row->Int(2) + 1 : 0;
        fresh.path = rel;
        CommitGeneration(db_, spec_.name, spec_.folder, fresh);
        row = lookup();
        if (!row) throw DbError("a new generation of " + rel + " could not be read back");
    }
    if (row->Str(7) != "open") {
        done_.insert({key, head});
        return nullptr;
    }
    const KindInfo* born = KindByFile(row->Str(1));
    Generation& gen = open_[key];
    gen = Generation();
    gen.id = row->Int(0);
    gen.kind = born ? born->kind : kind;
    gen.dev = dev;
    gen.ino = key;
    gen.head = head;
    gen.reborn = row->Int(2);
    gen.start = row->Int(3);
    gen.path = row->Str(4);
    gen.offset = row->Int(5);
    gen.lines = row->Int(6);
    gen.state = "open";
    gen.lastCommit = row->Str(8);
    return &gen;
}

// Whether the last line taken is no longer where it was: the file was cut
// back and written again (the program undoes a line whose sync failed, and
// the next line takes its place).
bool Collector::Rewritten(Generation& gen, int fd) {
    // A report's lines change in place (their status bytes): not told this way.
    if (gen.kind == FileKind::Report) return false;
    if (!gen.lastLoaded && gen.lastStart < 0 && gen.lines > 0) {
        auto row = db_.One(std::string("SELECT byte_offset, raw FROM ") + KindOf(gen.kind).table +
                               " WHERE generation = ? AND line_no = ?",
                           {gen.id, gen.lines - 1});
        // A line stored cut cannot be compared.
        if (row && row->Int(0) + int64_t(row->Str(1).size()) == gen.offset) {
            gen.lastStart = row->Int(0);
            const std::string& raw = row->Str(1);
            gen.lastLine = raw.substr(raw.size() - std::min(raw.size(), kLastLineBytes));
        }
    }
    gen.lastLoaded = true;
    if (gen.lastStart < 0) return false;
    std::string now(gen.lastLine.size(), '\0');
    ssize_t n = pread(fd, now.data(), now.size(), gen.offset - int64_t(now.size()));
    return n == ssize_t(now.size()) && now != gen.lastLine;
}

namespace {

// A batch that starts at the generation's checkpoint.
Batch BatchAt(const std::string& device, Generation& gen, const std::string& path) {
    Batch b;
    b.device = device;
    b.gen = &gen;
    b.path = path;
    b.toOffset = gen.offset;
    b.toLines = gen.lines;
    return b;
}

}  // namespace

namespace {

// A complete line into the batch, with what was odd about it for problems.
void AddLine(Batch& b, FileKind kind, const Line& line) {
    TakenLine t{b.toLines, line.offset, line.bytes, RecordParse(kind, line.bytes)};
    if (line.cut())
        b.problems.push_back({line.offset, "line of " + std::to_string(line.length) +
                                               " bytes: stored cut to " +
                                               std::to_string(line.bytes.size())});
    else if (line.length - 1 > kProgramLineLimit + 1)
        b.problems.push_back({line.offset, "line of " + std::to_string(line.length) +
                                               " bytes, longer than the program reads as one line"});
    for (auto& what : t.rec.problems) b.problems.push_back({line.offset, what});
    ++b.toLines;
    b.toOffset = line.offset + line.length;
    b.lines.push_back(std::move(t));
}

}  // namespace

void Collector::Follow(Generation& gen, int fd, const struct stat& st, const std::string& rel) {
    Batch b = BatchAt(spec_.name, gen, rel);
    size_t bytes = 0;
    // The last line added, for Rewritten (none when it was stored cut).
    int64_t lastStart = -1;
    std::string lastLine;
    auto commit = [&] {
        CommitBatch(db_, b);
        committed_ += int64_t(b.lines.size());
        // Kept with the checkpoint it belongs to, so that a later batch that
        // fails never leaves the last line of an older one to compare.
        if (!b.lines.empty()) {
            gen.lastLoaded = true;
            gen.lastStart = lastStart;
            gen.lastLine = lastLine;
        }
        b.lines.clear();
        b.problems.clear();
        bytes = 0;
    };
    if (st.st_size > gen.offset) {
        LineReader reader(gen.offset);
        std::vector<char> buf(kBlock);
        int64_t pos = gen.offset;
        ssize_t n;
        while ((n = pread(fd, buf.data(), buf.size(), pos)) > 0) {
            pos += n;
            reader.Feed(buf.data(), size_t(n), [&](const Line& line) {
                AddLine(b, gen.kind, line);
                bytes += line.bytes.size();
                lastStart = line.cut() ? -1 : line.offset;
                lastLine = line.cut() ? std::string()
                                      : line.bytes.substr(line.bytes.size() -
                                                          std::min(line.bytes.size(), kLastLineBytes));
            });
            if (b.lines.size() >= kBatchLines || bytes >= kBatchBytes) commit();
        }
    }
    if (!b.lines.empty() || rel != gen.path) commit();
    if (gen.kind == FileKind::Report) ScanStatus(gen, fd, rel);
}

void Collector::LoadSlots(Generation& gen) {
    gen.slots.clear();
    db_.Each("SELECT line_no, byte_offset + status_at, status_byte, status_changes "
             "FROM report_lines WHERE generation = ? AND status_at >= 0 ORDER BY line_no",
             {gen.id}, [&](const Row& r) {
                 gen.slots.push_back({r.Int(0), r.Int(1), char(r.Int(2)), r.Int(3)});
             });
    gen.slotsLoaded = true;
}

// The report's status bytes compared with those stored, when the file
// changed since the last look.
void Collector::ScanStatus(Generation& gen, int fd, const std::string& rel) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    if (MtimeNs(st) == gen.scannedMtime && st.st_size == gen.scannedSize) return;
    if (!gen.slotsLoaded) LoadSlots(gen);
    Batch b = BatchAt(spec_.name, gen, rel);
    std::vector<char> buf(kBlock);
    size_t next = 0;
    for (int64_t pos = 0; pos < gen.offset && next < gen.slots.size(); pos += int64_t(buf.size())) {
        ssize_t n = pread(fd, buf.data(), buf.size(), pos);
        if (n <= 0) break;
        for (; next < gen.slots.size() && gen.slots[next].fileOffset < pos + n; ++next) {
            const StatusSlot& slot = gen.slots[next];
            if (slot.fileOffset < pos) continue;
            char now = buf[size_t(slot.fileOffset - pos)];
            if (now != slot.status) b.changes.push_back({next, now});
        }
    }
    if (!b.changes.empty()) {
        CommitBatch(db_, b);
        committed_ += int64_t(b.changes.size());
    }
    gen.scannedMtime = MtimeNs(st);
    gen.scannedSize = st.st_size;
}

namespace {

// The byte after the last LF among the first `size` bytes of a file.
int64_t EndOfCompleteLines(int fd, int64_t size) {
    std::vector<char> buf(kBlock);
    int64_t end = 0;
    for (int64_t pos = 0; pos < size;) {
        ssize_t n = pread(fd, buf.data(), size_t(std::min<int64_t>(int64_t(buf.size()), size - pos)), pos);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            if (buf[size_t(i)] == '\n') end = pos + i + 1;
        pos += n;
    }
    return end;
}

// What Shrunk found, for the problems table and the log.
std::string ShrinkMessage(const Generation& gen, const struct stat& st, const std::string& rel,
                          bool sameHead, int64_t cutAt) {
    std::string file = std::string(KindOf(gen.kind).file) + " (now " + rel + ")";
    if (cutAt >= 0)
        return file + ": the last line taken, at byte " + std::to_string(cutAt) +
               ", holds other bytes now (cut back and written again); the lines taken are kept, "
               "and the file is taken anew from there";
    if (sameHead)
        return file + " shrank from " + std::to_string(gen.offset) + " to " +
               std::to_string(st.st_size) +
               " bytes; the lines taken are kept, and lines after the cut are taken anew";
    return file + ": its first bytes changed (emptied or rewritten in place) at " +
           std::to_string(st.st_size) + " bytes; the " + std::to_string(gen.lines) +
           " lines taken are kept, what it holds now is a new file";
}

}  // namespace

// A followed file that is now shorter than its checkpoint, or whose first
// bytes are others: it is never read again from its start. When it still
// begins as it did (cut back, not rewritten), its lines after the cut are
// followed as a successor; otherwise what it holds now is a new file.
void Collector::Shrunk(Generation& gen, int fd, const struct stat& st, const std::string& rel,
                       const std::string& head, int64_t cutAt) {
    bool sameHead = head == gen.head;
    std::string what = ShrinkMessage(gen, st, rel, sameHead, cutAt);
    std::fprintf(stderr, "ostrascan-host: device %s: %s\n", spec_.name.c_str(), what.c_str());
    Generation next;
    if (sameHead) {
        // The successor starts after the last complete line the file still
        // has, or where the rewritten line began.
        int64_t start = cutAt >= 0 ? cutAt : EndOfCompleteLines(fd, st.st_size);
        next = gen;
        next.id = 0;
        next.reborn = gen.reborn + 1;
        next.start = start;
        next.path = rel;
    }
    Key key = gen.ino;
    CommitShrink(db_, spec_.name, gen, what, sameHead ? &next : nullptr);
    open_.erase(key);
    ++committed_;
}

std::vector<Generation*> Collector::AtPaths(const std::set<std::string>& paths) {
    std::vector<Generation*> found;
    for (auto& [key, gen] : open_)
        if (paths.count(gen.path)) found.push_back(&gen);
    return found;
}

const Generation* Collector::At(const std::string& path) const {
    struct stat st;
    if (lstat((spec_.folder + "/" + path).c_str(), &st) != 0) return nullptr;
    auto it = open_.find(int64_t(st.st_ino));
    return it == open_.end() || it->second.path != path ? nullptr : &it->second;
}

Generation* Collector::ByIdentity(int64_t dev, int64_t ino) {
    auto it = open_.find(ino);
    return it == open_.end() ? nullptr : &it->second;
}

void Collector::Archive(Generation& gen, const std::string& problem) {
    Batch b = BatchAt(spec_.name, gen, gen.path);
    b.state = "archived";
    if (!problem.empty()) b.problems.push_back({gen.offset, problem});
    CommitBatch(db_, b);
    Key key = gen.ino;
    done_.insert({key, gen.head});
    open_.erase(key);
}

// collected.txt: per file at its path now, the lines and bytes the host
// holds of it and when it last took some (see docs/host.md). Written beside
// and renamed over; only when it changes.
void Collector::WriteCollected() {
    std::string text;
    for (const auto& k : kKinds) {
        const Generation* gen = At(k.file);
        if (!gen) continue;
        text += std::string(k.file) + "," + std::to_string(gen->lines) + "," +
                std::to_string(gen->offset) + "," + gen->lastCommit.substr(0, 19) + "\r\n";
    }
    if (text == lastCollected_) return;
    std::string tmp = spec_.folder + "/collected.tmp";
    // Made anew, never through a link left in its place.
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;  // a read-only share: the terminal does without it
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), (spec_.folder + "/collected.txt").c_str()) == 0)
        lastCollected_ = text;
    else
        unlink(tmp.c_str());
}

}  // namespace host
