// The reference model and its runner (see tablemodel.h).
#include "tablemodel.h"

#include <algorithm>

// Runs each operation on a MemTable and on a map-based model, then compares result, status and
// record bytes. The operations count a step, call the table and work out the model's answer; the
// lookups and moves hand both to Expect, while Add, Update and Verify compare for themselves and
// report through Fail. A record's number is its index in model.records, and 0 stands for no
// record. A record returned as expected becomes model.current, which a later Update rewrites,
// while model.at holds the position in each key.
static std::string FitText(const std::string& text, int width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

static std::string Field(const std::string& slotted, int field) {
    std::size_t at = 0;
    // Each field is followed by one NUL, so the widths 12, 2 and 5 put the fields at offsets 0, 13
    // and 16 of a 22-byte record.
    for (int i = 0; i < field; ++i) at += kModelFields[i].width + 1;
    return slotted.substr(at, kModelFields[field].width);
}

std::string ModelKeyValue(const std::string& slotted, int key) {
    if (key == 1) return Field(slotted, 0);
    if (key == 2) return Field(slotted, 1);
    // The parts have fixed widths, so comparing the joined 14 bytes orders by Group first and then
    // by Code.
    return Field(slotted, 1) + Field(slotted, 0);
}

static std::string MakeRecord(const std::string& code, const std::string& group,
                              const std::string& data) {
    std::string r;
    const std::string texts[] = {code, group, data};
    for (int i = 0; i < 3; ++i) r += FitText(texts[i], kModelFields[i].width) + '\0';
    return r;
}

// What the table must hand back when it has no record; its size also sizes the output buffers,
// whose 'x' filling makes an untouched buffer differ from it.
static const std::string kBlank = MakeRecord("", "", "");

ModelRunner::ModelRunner(int pageSize, int keys, int chunkSize) : keyCount(keys) {
    table = new MemTable;
    TableCreate(table, kModelFields, keys == 2 ? kModelKeysTwo : kModelKeys, chunkSize, pageSize,
                2, nullptr);
}

ModelRunner::~ModelRunner() {
    TableRelease(table);
    delete table;
}

static bool Fail(ModelRunner* r, const std::string& what) {
    // A later difference does not replace the first one, which is the one that explains the rest.
    if (r->failure.empty()) r->failure = "step " + std::to_string(r->step) + ": " + what;
    return false;
}

// Compares one answer of the table with what the model expects: a record
// (expected record number) or the blank answer (0).
static bool Expect(ModelRunner* r, const char* op, int result, int status, const std::string& out,
                   std::uint32_t record, int missStatus) {
    if (record == 0) {
        if (result != -1 || status != missStatus || out != kBlank)
            return Fail(r, std::string(op) + ": expected no record, status " +
                               std::to_string(missStatus) + ", got " + std::to_string(result) +
                               " status " + std::to_string(status));
        return true;
    }
    if (result != 1 || status != TableStatusDone)
        return Fail(r, std::string(op) + ": expected record " + std::to_string(record) + ", got " +
                           std::to_string(result) + " status " + std::to_string(status));
    if (out != r->model.records[record])
        return Fail(r, std::string(op) + ": wrong record, expected " + std::to_string(record) +
                           " code " + Field(r->model.records[record], 0) + ", got code " +
                           Field(out, 0));
    // Only a hit moves current; after a miss, Update still aims at the record returned before.
    r->model.current = record;
    return true;
}

// The entry after e in key order, if any.
static std::optional<ModelEntry> After(const TableModel& m, int key, const ModelEntry& e) {
    const auto& keys = m.keys[key - 1];
    // e must be an entry of this key, since neither lookup is checked; this holds because entries
    // are never removed from the model.
    auto it = keys.find(e.value);
    const std::vector<std::uint32_t>& list = it->second;
    auto at = std::find(list.begin(), list.end(), e.record);
    // With the equal values listed as {4, 2}, record 4 is followed by 2, and 2 by the front record
    // of the next larger value.
    if (at + 1 != list.end()) return ModelEntry{e.value, *(at + 1)};
    if (++it == keys.end()) return std::nullopt;
    return ModelEntry{it->first, it->second.front()};
}

static std::optional<ModelEntry> FirstFrom(const TableModel& m, int key, const std::string& value) {
    // An absent value lands on the next larger one: with groups AA and AC, AB gives the front
    // record of AC.
    auto it = m.keys[key - 1].lower_bound(value);
    if (it == m.keys[key - 1].end()) return std::nullopt;
    return ModelEntry{it->first, it->second.front()};
}

bool ModelRunner::Add(const std::string& code, const std::string& group, const std::string& data,
                      int cursor) {
    ++step;
    std::string rec = MakeRecord(code, group, data);
    int status = 0;
    int result = TableAdd(table, rec.data(), cursor, &status);
    std::uint32_t n = static_cast<std::uint32_t>(model.records.size());
    if (model.keys[0].count(ModelKeyValue(rec, 1))) {
        // A refused add uses up a number but leaves the keys and positions alone.
        model.records.push_back("");
        if (result != -1 || status != TableStatusDuplicate)
            return Fail(this, "duplicate add of " + code + " not refused");
        return true;
    }
    // Stored before the loop, because the check of equal values may look up records[n].
    model.records.push_back(rec);
    if (result != 1 || status != TableStatusDone) return Fail(this, "add of " + code + " refused");
    for (int key = 1; key <= keyCount; ++key) {
        std::string value = ModelKeyValue(rec, key);
        std::vector<std::uint32_t>& list = model.keys[key - 1][value];
        // Only key 2 gets past this test with a filled list: a repeated Code was refused above,
        // and key 3 contains the Code.
        if (list.empty()) {
            list.push_back(n);
        } else {
            std::string out(kBlank.size(), 'x');
            int s = 0;
            TableFind(table, key, value.data(), out.data(), 1, &s);
            // Code is unique, so it tells whether the new record is now first. With list {5, 3}
            // and new record 8, the list becomes {8, 5, 3} or {5, 8, 3}; any other record in front
            // fails the comparison.
            std::uint32_t first = ModelKeyValue(out, 1) == FitText(code, 12) ? n : list.front();
            if (out != model.records[first])
                return Fail(this, "key " + std::to_string(key) + ": new equal value misplaced");
            list.insert(first == n ? list.begin() : list.begin() + 1, n);
        }
        // The position in every key moves to the new entry, but model.current stays as it was.
        model.at[key - 1] = ModelEntry{value, n};
    }
    return true;
}

// value must already be blank-filled to the key's width (12, 2 or 14), as it is compared whole
// with the stored values.
bool ModelRunner::Find(int key, const std::string& value, bool seek, int cursor) {
    ++step;
    std::string out(kBlank.size(), 'x');
    int status = 0;
    int result = seek ? TableSeek(table, key, value.data(), out.data(), cursor, &status)
                      : TableFind(table, key, value.data(), out.data(), cursor, &status);
    std::optional<ModelEntry> from = FirstFrom(model, key, value);
    if (model.keys[key - 1].empty()) {
        // An empty key leaves the position as it was.
    } else {
        // A find that misses still moves to the next larger entry; past the last one the position
        // is cleared, so Current and Next then expect no record.
        model.at[key - 1] = from;
    }
    bool exact = from && from->value == value;
    std::uint32_t expected = exact || (seek && from) ? from->record : 0;
    return Expect(this, seek ? "seek" : "find", result, status, out, expected, TableStatusNotFound);
}

bool ModelRunner::First(int key, int cursor) {
    ++step;
    std::string out(kBlank.size(), 'x');
    int status = 0;
    int result = TableFirst(table, key, out.data(), cursor, &status);
    std::optional<ModelEntry> first = FirstFrom(model, key, "");
    if (first) model.at[key - 1] = first;
    return Expect(this, "first", result, status, out, first ? first->record : 0, TableStatusNoMore);
}

bool ModelRunner::Next(int key, int cursor) {
    ++step;
    std::string out(kBlank.size(), 'x');
    int status = 0;
    int result = TableNext(table, key, out.data(), cursor, &status);
    std::optional<ModelEntry> next;
    if (model.at[key - 1]) next = After(model, key, *model.at[key - 1]);
    // At the end the position stays on the last entry, so another Next misses again and Current
    // still returns that entry.
    if (next) model.at[key - 1] = next;
    return Expect(this, "next", result, status, out, next ? next->record : 0, TableStatusNoMore);
}

bool ModelRunner::Current(int key, int cursor) {
    ++step;
    std::string out(kBlank.size(), 'x');
    int status = 0;
    int result = TableCurrent(table, key, out.data(), cursor, &status);
    const std::optional<ModelEntry>& at = model.at[key - 1];
    // The position stays put, but a hit makes this record the one Update changes.
    return Expect(this, "current", result, status, out, at ? at->record : 0, TableStatusNotFound);
}

bool ModelRunner::Update(const std::string& data, int cursor, bool changeKey) {
    ++step;
    int status = 0;
    std::uint32_t n = model.current;
    std::string rec = n == 0 ? kBlank : model.records[n];
    // Offset 16 is the start of Data; the five bytes replaced leave its closing NUL in place.
    rec.replace(12 + 1 + 2 + 1, 5, FitText(data, 5));
    if (changeKey) rec[12 + 1 + 1] ^= 1; // the second byte of Group
    int result = TableUpdate(table, rec.data(), cursor, &status);
    // Tested before changeKey: without a current record the expected status is NoCurrent even if
    // Group was altered.
    if (n == 0) {
        if (result != -1 || status != TableStatusNoCurrent)
            return Fail(this, "update without current");
        return true;
    }
    if (changeKey) { // refused, nothing written: the walks in Verify see the old record
        if (result != -1 || status != TableStatusKeyChanged)
            return Fail(this, "update changing a key field not refused");
        return true;
    }
    if (result != 1 || status != TableStatusDone) return Fail(this, "update refused");
    // Only Data differs here, so the key maps need no change.
    model.records[n] = rec;
    return true;
}

bool ModelRunner::Verify() {
    ++step;
    std::string problem;
    if (!TableCheck(table, &problem)) return Fail(this, "structure: " + problem);
    for (int key = 1; key <= keyCount; ++key) {
        std::vector<std::uint32_t> expected;
        // Map order gives the order of values, and each list the order among equal ones.
        for (const auto& [value, list] : model.keys[key - 1])
            expected.insert(expected.end(), list.begin(), list.end());
        std::string out(kBlank.size(), 'x');
        std::size_t i = 0;
        for (int r = TableFirst(table, key, out.data(), 1, nullptr); r == 1;
             r = TableNext(table, key, out.data(), 1, nullptr), ++i) {
            // The bound is tested first, so a walk that returns too many records is reported
            // instead of indexing past expected.
            if (i >= expected.size() || out != model.records[expected[i]])
                return Fail(this, "walk of key " + std::to_string(key) + " differs at " +
                                      std::to_string(i));
        }
        // Any result other than 1 ends the walk, so a failed call also shows up here as too few
        // records.
        if (i != expected.size())
            return Fail(this, "walk of key " + std::to_string(key) + " ended early at " +
                                  std::to_string(i));
    }
    return true;
}
