// The day's journal (see journal.h): what each event of a work mode was and
// what became of it, appended to journal.txt through the text file layer.
//
// Invariants:
//  1. At most one event (a scan or a typed Enter / Tab) is open at a time;
//     its outcome is decided when it ends, from the signals, notices and
//     written lines seen in between.
//  2. The journal's own failure notice is never journaled, and nothing the
//     journal does can fail a scan: every failure only switches it off.
//  3. journal.txt stays open from the first event to the end of the process;
//     a failure closes it, and the next form start tries again.
#include "forms/journal.h"

#include "app/appcontext.h"
#include "forms/journal_modes.h"
#include "forms/scanform.h"
#include "resources/resource.h"
#include "textfile/textfile.h"
#include "util/textutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { kDate, kTime, kMode, kEvent, kText, kOutcome, kDetail, kFields, kKey, kColumnCount };
constexpr auto& kWidths = kJournalWidths;
static_assert(sizeof kWidths / sizeof kWidths[0] == kColumnCount);
constexpr int kCell = 256;
// Each field and its NUL.
constexpr int kRecordSize = [] {
    int size = 0;
    for (int width : kWidths) size += width + 1;
    return size;
}();

const char kFailureNotice[] = "journal.txt could not be written. Scanning goes on without it.";

struct Event {
    bool open;
    const char* kind; // "scan" or "typed"
    char text[kCell];
    char fields[kCell];
    char key[16];
    char date[11];
    char time[9];
    bool accepted;
    bool refused;
    unsigned writeSerial; // TextFileLastWrite()->serial last looked at
    char location[kCell]; // the Location field's text before it ("" without one)
    char notice[kCell];   // the last notice shown during it
    char answered[kCell * 2]; // the last question asked during it, with its answer
    char written[kCell * 2]; // the last line a mode wrote during it
};

struct Journal {
    TextFile* file;
    bool failed;         // switched off until the next form start
    bool failurePending; // to be told when no scan can be waiting on it
    bool failureShown;   // the operator was told once
    bool ownNotice;      // the journal's own notice is on screen
    bool off;            // switched off by a test
    bool busySignal;     // the next signal refuses a busy scan, not the event
    long limit;
    int unflushed;
    long long freeSeen;  // free bytes at the last look (-1: not looked yet)
    int linesSinceLook;  // lines written since
    const JournalMode* mode; // of the open form, or null
    bool ready;              // its init handler accepted
    Event event;
    bool scannerLost; // as the driver told it last
};

Journal journal;

const JournalMode* ModeOf(const ScanForm* form) {
    if (form == nullptr) return nullptr;
    for (const JournalMode& mode : kJournalModes)
        if (mode.commandId == form->commandId) return &mode;
    return nullptr;
}

long Limit() {
    if (journal.limit > 0) return journal.limit;
    const char* setting = std::getenv("OSTRA_JOURNAL_LIMIT");
    long value = setting ? std::atol(setting) : 0;
    return value > 0 ? value : static_cast<long>(kJournalDefaultLimit);
}

long long Reserve() {
    const char* setting = std::getenv("OSTRA_JOURNAL_RESERVE");
    if (setting == nullptr || *setting == '\0') return kJournalDefaultReserve;
    long long value = std::atoll(setting);
    return value >= 0 ? value : static_cast<long long>(kJournalDefaultReserve);
}

// Free bytes of the volume that holds the journal (the device folder), or -1
// when the system cannot tell.
long long FreeSpace(const TextFile* file) {
    WCHAR folder[kTextFilePathLimit];
    int cut = 0;
    for (int i = 0; file->path[i]; i++)
        if (file->path[i] == u'\\') cut = i;
    for (int i = 0; i < cut; i++) folder[i] = file->path[i];
    folder[cut] = 0;
    ULARGE_INTEGER free = {};
    if (!GetDiskFreeSpaceExW(folder, &free, nullptr, nullptr)) return -1;
    return static_cast<long long>(free.QuadPart);
}

// Whether the journal may take more of the volume: the result files keep the
// reserve. Looked at once every kJournalFlushLines lines while the volume is
// roomy (a line and a result line each take at most a few KiB), at every line
// once it is near the reserve; a volume that cannot tell is taken as roomy.
bool RoomLeft() {
    const long long nearReserve = 64 * 1024;
    long long reserve = Reserve();
    if (reserve == 0) return true;
    bool roomy = journal.freeSeen >= reserve + nearReserve;
    if (roomy && ++journal.linesSinceLook < kJournalFlushLines) return true;
    journal.linesSinceLook = 0;
    journal.freeSeen = FreeSpace(journal.file);
    return journal.freeSeen < 0 || journal.freeSeen >= reserve;
}

// Switches the journal off after a failure; the operator is told once, when
// a form starts or ends, so that the notice never stands in a scan's way.
void Fail() {
    delete journal.file;
    journal.file = nullptr;
    journal.failed = true;
    journal.failurePending = !journal.failureShown;
}

void TellFailure() {
    if (!journal.failurePending) return;
    journal.failurePending = false;
    journal.failureShown = true;
    journal.ownNotice = true;
    ShowNotice(kFailureNotice);
    journal.ownNotice = false;
}

bool DefineColumns(TextFile* file) {
    PrepareColumns(file);
    for (int i = 0; i < kColumnCount; i++)
        if (DefineColumn(file, i, 'C', kWidths[i], 0) != 1) return false;
    return !TextFileReadFailed(file);
}

// Opens journal.txt, creating it when missing. false on failure.
bool OpenJournal() {
    TextFile* file = new TextFile(TEXT(" "), TEXT("journal.txt"), 20480);
    int error = 0;
    int opened = OpenExisting(file, &error, false);
    if (opened != 1 && error == ERROR_FILE_NOT_FOUND) opened = CreateOrTruncate(file, &error, false);
    if (opened != 1 || !DefineColumns(file)) {
        delete file;
        return false;
    }
    // Its lines are made durable in batches (JournalFlush), and a journal
    // the host takes away is made anew, as a result file is.
    TextFileDeferFlush(file);
    TextFileMarkResult(file);
    journal.file = file;
    return true;
}

// The journal's length as its own lines made it: asked once per opening,
// not before every line.
long JournalSize() {
    return TextFileKnownEnd(journal.file);
}

// Renames a full journal to journal.old, replacing it in one step (never a
// moment without either), the move on stable storage before the new journal
// starts; then starts anew.
bool Rotate() {
    TextFile older(TEXT(" "), TEXT("journal.old"), 16);
    WCHAR path[kTextFilePathLimit];
    std::memcpy(path, journal.file->path, sizeof path);
    TextFileFlush(journal.file);
    delete journal.file;
    journal.file = nullptr;
    if (!MoveFileExW(path, older.path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    return OpenJournal();
}

bool ReadyToWrite() {
    if (journal.failed) return false;
    if (journal.file == nullptr) {
        if (!OpenJournal()) return false;
        journal.freeSeen = -1; // look again at once
    }
    if (!RoomLeft()) return false;
    long size = JournalSize();
    if (size < 0) return false;
    return size < Limit() || Rotate();
}

// Keeps what a mode last wrote during the open event ("data.txt: line" for an
// append, "LR.TXT line N: Y" for a cell written in place) before the
// journal's own lines take the text file layer's note of the last write
// (WriteLine steps the event's serial past each of its own).
void CaptureModeWrite() {
    const TextFileWriteNote* note = TextFileLastWrite();
    Event& event = journal.event;
    if (!event.open || note->serial == event.writeSerial) return;
    event.writeSerial = note->serial;
    char name[kCell];
    ToNarrow(note->name, name);
    if (note->row < 0)
        std::snprintf(event.written, sizeof event.written, "%s: %.*s", name, note->length,
                      note->bytes);
    else
        std::snprintf(event.written, sizeof event.written, "%s line %d: %.*s", name, note->row,
                      note->length, note->bytes);
}

// One line of the journal: its cells by column (null: empty).
struct Line {
    const char* cells[kColumnCount];
};

// Writes one line; the date and time are read now unless the line has them.
void WriteLine(Line line) {
    if (journal.mode == nullptr || journal.ownNotice || journal.off) return;
    CaptureModeWrite();
    if (!ReadyToWrite()) {
        Fail();
        return;
    }
    StampClock();
    char time[kCell];
    if (!line.cells[kDate]) line.cells[kDate] = DateStamp;
    if (!line.cells[kTime]) line.cells[kTime] = TrimRight(ClockStampWide, time);
    line.cells[kMode] = journal.mode->name;
    char record[kRecordSize];
    char* field = record;
    for (int i = 0; i < kColumnCount; i++) {
        char escaped[kCell];
        const char* text = line.cells[i] ? line.cells[i] : "";
        // Fields and Key are made of escaped texts already.
        if (i != kFields && i != kKey) text = JournalEscape(text, escaped, sizeof escaped);
        FitWidth(text, kWidths[i], field);
        field += kWidths[i] + 1;
    }
    if (AppendRecord(journal.file, record) != 1) {
        Fail();
        return;
    }
    journal.event.writeSerial = TextFileLastWrite()->serial; // not a mode's write
    if (++journal.unflushed >= kJournalFlushLines) JournalFlush();
}

// A line of the open form's mode with an event, its text and its detail.
void WriteEvent(const char* event, const char* text, const char* outcome, const char* detail) {
    Line line = {};
    line.cells[kEvent] = event;
    line.cells[kText] = text;
    line.cells[kOutcome] = outcome;
    line.cells[kDetail] = detail;
    WriteLine(line);
}

// "ID=text;ID=text" of the open form's editable fields, escaped.
void EditableFields(char* out, size_t outSize) {
    out[0] = '\0';
    ScanForm* form = appContext.currentForm;
    if (form == nullptr || form->window == nullptr || journal.mode == nullptr) return;
    size_t used = 0;
    for (const int* id = journal.mode->editable; *id != 0; id++) {
        if (GetDlgItem(form->window, *id) == nullptr) continue;
        char text[kCell], escaped[kCell], item[kCell + 16];
        // Trailing blanks are the mode's padding: every mode fits a field
        // to its width again before it uses it.
        JournalEscape(TrimRight(GetFieldText(form, *id, text), text), escaped, sizeof escaped, true);
        int length = std::snprintf(item, sizeof item, "%s%d=%s", used ? ";" : "", *id, escaped);
        if (length < 0 || used + static_cast<size_t>(length) >= outSize) break;
        std::memcpy(out + used, item, static_cast<size_t>(length) + 1);
        used += static_cast<size_t>(length);
    }
}

// The open form's Location field, trimmed, into out (kCell); "" without one.
void LocationText(char* out) {
    out[0] = '\0';
    ScanForm* form = appContext.currentForm;
    if (form == nullptr || form->window == nullptr || journal.mode == nullptr) return;
    for (const int* id = journal.mode->editable; *id != 0; id++)
        if (*id == IDC_LOCATION && GetDlgItem(form->window, IDC_LOCATION) != nullptr)
            TrimRight(GetFieldText(form, IDC_LOCATION, out), out);
}

// Why an event recorded nothing: with the fields it changed.
const char* IgnoredDetail(const Event& event, char* out, size_t outSize) {
    char now[kCell];
    EditableFields(now, sizeof now);
    if (std::strcmp(now, event.fields) == 0) return "nothing recorded";
    std::snprintf(out, outSize, "nothing recorded; fields now %s", now);
    return out;
}

// Whether the event, without a signal or a notice, set the Location field
// (a bin label scanned) or was the Location's own text (a bin label scanned
// again, a typed bin confirmed): out then says to what.
bool LocationChanged(const Event& event, char* out, size_t outSize) {
    char now[kCell], text[kCell];
    LocationText(now);
    TrimRight(event.text, text);
    bool taken = IsBlank(now) ? false
                              : std::strcmp(now, event.location) != 0 || std::strcmp(now, text) == 0;
    if (!taken) return false;
    std::snprintf(out, outSize, "location now %s", now);
    return true;
}

} // namespace

char* JournalEscape(const char* text, char* out, size_t outSize, bool fieldText) {
    size_t used = 0;
    size_t length = std::strlen(text);
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char piece[5];
        if (c == '\\')
            std::memcpy(piece, "\\\\", 3);
        else if (c < 0x20 || c == 0x7F || c == ',' || c == '"' || (c == ';' && fieldText))
            std::snprintf(piece, sizeof piece, "\\x%02X", c);
        else
            piece[0] = static_cast<char>(c), piece[1] = '\0';
        size_t n = std::strlen(piece);
        if (used + n >= outSize) break;
        std::memcpy(out + used, piece, n);
        used += n;
    }
    out[used] = '\0';
    return out;
}

namespace {

void FormStarting(ScanForm* form) {
    journal.mode = ModeOf(form);
    if (journal.mode == nullptr) return;
    journal.failed = false; // a failure in an earlier form is tried again
    journal.ready = false;
    WriteEvent("open", journal.mode->name, nullptr, nullptr);
    TellFailure();
}

void FormReady(ScanForm* form) {
    if (journal.mode == nullptr) return;
    journal.ready = true;
    char detail[kCell * 2] = "";
    size_t used = 0;
    for (TextFile* file : form->files) {
        if (file == nullptr || file->state != kTextFileOpen) continue;
        char name[kCell];
        ToNarrow(TextFileName(file), name);
        // A result file's incomplete last line, taken out at opening, is told
        // here only: its scan was never signalled.
        const std::vector<char>& cut = file->cutFragment;
        int length =
            cut.empty()
                ? std::snprintf(detail + used, sizeof detail - used, "%s%s %d lines",
                                used ? "; " : "", name, TextFileLineCount(file))
                : std::snprintf(detail + used, sizeof detail - used,
                                "%s%s %d lines, incomplete last line taken out: %.*s",
                                used ? "; " : "", name, TextFileLineCount(file),
                                static_cast<int>(cut.size()), cut.data());
        if (length < 0 || used + static_cast<size_t>(length) >= sizeof detail) break;
        used += static_cast<size_t>(length);
    }
    WriteEvent("files", nullptr, nullptr, detail);
    if (journal.scannerLost) WriteEvent("scanner", "lost", nullptr, nullptr);
}

void FormEnded() {
    if (journal.mode == nullptr) return;
    WriteEvent("close", journal.mode->name, nullptr, journal.ready ? nullptr : kJournalNotOpened);
    JournalFlush();
    TellFailure();
    journal.mode = nullptr;
}

void BoxAnswered(bool question, const char* text, int answer) {
    if (journal.ownNotice) return;
    const char* word = answer == IDYES   ? "yes"
                       : answer == IDNO  ? "no"
                       : answer == IDOK  ? "ok"
                                         : "cancel";
    if (!question && journal.event.open)
        std::snprintf(journal.event.notice, sizeof journal.event.notice, "%s", text);
    if (question && journal.event.open)
        std::snprintf(journal.event.answered, sizeof journal.event.answered, "%s %s", text, word);
    WriteEvent(question ? "question" : "notice", text, word, nullptr);
}

void TypedBegin(const char* text, const char* key) {
    JournalEventBegin("typed", text, key);
}

const FormEvents kJournalEvents = {FormStarting, FormReady,       FormEnded,
                                   TypedBegin,   JournalEventEnd, BoxAnswered};

} // namespace

int JournalInstall() {
    SetFormEvents(&kJournalEvents);
    return 1;
}

void JournalEventBegin(const char* kind, const char* text, const char* key) {
    if (journal.mode == nullptr || journal.event.open) return;
    CaptureModeWrite();
    Event& event = journal.event;
    event = Event{};
    event.open = true;
    event.kind = kind;
    event.writeSerial = TextFileLastWrite()->serial;
    std::snprintf(event.text, sizeof event.text, "%.*s", journal.mode->scanWidth, text);
    std::snprintf(event.key, sizeof event.key, "%s", key ? key : "");
    EditableFields(event.fields, sizeof event.fields);
    LocationText(event.location);
    StampClock();
    std::memcpy(event.date, DateStamp, sizeof event.date);
    char time[kCell];
    std::snprintf(event.time, sizeof event.time, "%s", TrimRight(ClockStampWide, time));
}

void JournalEventEnd() {
    if (!journal.event.open) return;
    CaptureModeWrite();
    Event& event = journal.event;
    event.open = false;
    char ignored[kCell * 2];
    Line line = {};
    line.cells[kDate] = event.date;
    line.cells[kTime] = event.time;
    line.cells[kEvent] = event.kind;
    line.cells[kText] = event.text;
    line.cells[kFields] = event.fields;
    line.cells[kKey] = event.key;
    if (event.accepted) {
        line.cells[kOutcome] = "accepted";
        line.cells[kDetail] = event.written;
    } else if (event.refused || event.notice[0] != '\0') {
        line.cells[kOutcome] = "refused";
        line.cells[kDetail] = event.notice[0] != '\0' ? event.notice : event.answered;
    } else if (LocationChanged(event, ignored, sizeof ignored)) {
        line.cells[kOutcome] = "location"; // a bin label taken as the location
        line.cells[kDetail] = ignored;
    } else {
        line.cells[kOutcome] = "ignored";
        line.cells[kDetail] = IgnoredDetail(event, ignored, sizeof ignored);
    }
    WriteLine(line);
}

void JournalScanRefusedBusy(const char* text) {
    if (journal.mode == nullptr) return;
    char cut[kCell];
    std::snprintf(cut, sizeof cut, "%.*s", journal.mode->scanWidth, text);
    WriteEvent("busy", cut, "refused", kJournalBusyDetail);
    journal.busySignal = true;
}

void JournalScanRefusedUnread(const char* text, bool incomplete) {
    if (journal.mode == nullptr || !journal.ready) return;
    char cut[kCell];
    std::snprintf(cut, sizeof cut, "%.*s", journal.mode->scanWidth, text);
    WriteEvent("unread", cut, "refused",
               incomplete ? kJournalIncompleteDetail : kJournalTooSmallDetail);
    journal.busySignal = true;
}

void JournalSignal(unsigned flags) {
    if (journal.busySignal) {
        journal.busySignal = false;
        return;
    }
    if (!journal.event.open) return;
    if (flags == 3) journal.event.accepted = true;
    if (flags == 2) journal.event.refused = true;
}

void JournalScannerState(bool available) {
    if (journal.scannerLost == !available) return;
    journal.scannerLost = !available;
    if (journal.mode != nullptr && journal.ready)
        WriteEvent("scanner", available ? "back" : "lost", nullptr, nullptr);
}

void JournalFlush() {
    if (journal.file == nullptr || journal.unflushed == 0) return;
    journal.unflushed = 0;
    if (TextFileFlush(journal.file) != 1) Fail();
}

void JournalSetEnabled(bool enabled) {
    journal.off = !enabled;
    if (enabled) JournalInstall();
}

void JournalReset(long limit) {
    delete journal.file;
    bool off = journal.off;
    journal = Journal{};
    journal.limit = limit;
    journal.off = off;
}
