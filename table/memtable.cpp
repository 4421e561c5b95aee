// The table operations: creation and release, adding, finding, seeking,
// walking and rewriting records (contracts in memtable.h).
//
// Records are packed straight into their place in the store and unpacked
// straight from it into the caller's buffer; only a record lying across two
// chunks crosses through the cursor's record buffer. A cursor's current
// record number changes only on a fetch.
#include "memtable.h"

#include "index.h"
#include "indexinsert.h"

#include <algorithm>
#include <cstring>

// Turns table calls into steps on two stores: the record store, which holds packed records by
// number, and the key indexes, which lead from key values to those numbers. Lookups and walks get
// a record number from an index, 0 meaning none, and hand it to TableAnswer, which fetches the
// record or fills in a blank one and sets the status. Adding goes the other way: the record is
// stored first and its number then entered under each key. TableCreate has to run before the other
// operations, because they rely on the compiled schema, the formatted streams and the cursor
// buffers it sets up.
static void SetStatus(int* status, int code) {
    if (status != nullptr) *status = code;
}

static int CursorOf(const MemTable* table, int cursor) {
    return cursor < 0 || cursor >= table->cursorCount ? 0 : cursor;
}

// Callers test this before using key - 1 as an array index; a key number out of range is then
// answered like a value that was not found.
static bool KeyValid(const MemTable* table, int key) {
    return key >= 1 && key <= table->schema.keyCount;
}

static void TableOpenCursor(MemTable* table, int cursor) {
    StoreOpen(table, cursor);
    IndexOpen(table, cursor);
    TableCursor* c = &table->cursors[cursor];
    for (KeyPosition& at : c->keys) at = KeyPosition{0, 0};
    // Not cleared: a record is read or packed whole into it before it is read.
    c->record = std::make_unique_for_overwrite<unsigned char[]>(kCursorRecordBytes);
}

MemTable* TableCreate(MemTable* table, const FieldDef* fields, const KeyDef* keys, int chunkSize,
                      int pageSize, int cursorCount, int* status) {
    table->chunkSize = chunkSize;
    table->pageSize = std::min(pageSize, kMaxPageSize);
    table->cursorCount = std::max(cursorCount, 1);
    table->schema = Schema{}; // clears the compiled flag with the arrays it guards
    table->storage = false;
    table->recordHeaderRead = table->indexHeaderRead = false;
    table->lastPackedRecord = 0;
    table->lastPacked = nullptr;
    table->cursors.clear();
    table->cursors.resize(table->cursorCount);
    // Not cleared: a page is read or formatted whole into it before it is read.
    table->conversion = std::make_unique_for_overwrite<unsigned char[]>(kPageBufferBytes);
    for (PageBuffer* b : {&table->sibling, &table->newPage, &table->parent, &table->child})
        PageBufferInit(b);
    table->storage = true;
    CompileSchema(&table->schema, fields, keys);
    StoreFormat(table, 0);
    IndexFormat(table);
    for (int c = 0; c < table->cursorCount; ++c) TableOpenCursor(table, c);
    SetStatus(status, TableStatusDone);
    return table;
}

void TableRelease(MemTable* table) {
    table->cursors.clear();
    table->lastPackedRecord = 0;
    table->lastPacked = nullptr;
    table->recordHeaderRead = table->indexHeaderRead = false;
    table->schema = Schema{};
    for (PageBuffer& b : table->keyPages) b = PageBuffer{};
    for (PageBuffer* b : {&table->sibling, &table->newPage, &table->parent, &table->child})
        *b = PageBuffer{};
    table->conversion.reset();
    table->storage = false;
    StreamRelease(&table->records);
    StreamRelease(&table->index);
}

// Unpacks record r into the caller's buffer and makes it the current record.
// A record inside one chunk is unpacked from the stream; one across two is
// read into the cursor's record buffer first.
static void TableFetch(MemTable* table, std::uint32_t r, char* recordOut, int cursor) {
    TableCursor* c = &table->cursors[cursor];
    const unsigned char* packed = StoreRecordView(table, r);
    if (packed == nullptr) {
        StoreReadRecord(table, r, c->record.get(), cursor);
        packed = c->record.get();
    }
    UnpackRecord(&table->schema, packed, recordOut);
    c->current = r;
}

// Fetches r when it is a record, else gives the blank answer (built once,
// when the schema is compiled) with `missing`.
static int TableAnswer(MemTable* table, std::uint32_t r, char* recordOut, int cursor, int* status,
                       int missing) {
    if (r == 0) {
        BlankRecord(&table->schema, recordOut);
        SetStatus(status, missing);
        return -1;
    }
    TableFetch(table, r, recordOut, cursor);
    SetStatus(status, TableStatusDone);
    return 1;
}

// The record is packed straight into its place in the store, and key values
// lying whole in it are handed to the index from there. A record that would
// lie across two chunks goes through the cursor's record buffer, and its key
// values through a copy of their own.
int TableAdd(MemTable* table, const char* record, int cursor, int* status) {
    cursor = CursorOf(table, cursor);
    std::uint32_t n = 0;
    unsigned char* packed = StoreAppendAt(&table->records, &table->recordHeader, &n);
    const bool inPlace = packed != nullptr;
    if (inPlace) {
        PackRecordInline(&table->schema, record, packed);
    } else {
        packed = table->cursors[cursor].record.get();
        PackRecordInline(&table->schema, record, packed);
        n = StoreAppendRecord(table, packed, cursor);
    }
    unsigned char value[kMaxKeyLength];
    for (int key = 1; key <= table->schema.keyCount; ++key) {
        const unsigned char* v = value;
        if (inPlace)
            v = KeyValueOf(&table->schema, key, packed, value);
        else
            ExtractKey(&table->schema, key, packed, value);
        if (IndexInsert(table, key, v, n, key == 1, cursor) != 1) {
            StoreBlankRecord(table, n, cursor);
            SetStatus(status, TableStatusDuplicate);
            return -1;
        }
    }
    if (inPlace) {
        table->lastPackedRecord = n;
        table->lastPacked = packed;
    }
    SetStatus(status, TableStatusDone);
    return 1;
}

int TableFind(MemTable* table, int key, const char* keyValue, char* recordOut, int cursor,
              int* status) {
    cursor = CursorOf(table, cursor);
    std::uint32_t r = 0;
    if (KeyValid(table, key))
        r = IndexSeek(table, key, reinterpret_cast<const unsigned char*>(keyValue), cursor);
    return TableAnswer(table, r, recordOut, cursor, status, TableStatusNotFound);
}

int TableSeek(MemTable* table, int key, const char* keyValue, char* recordOut, int cursor,
              int* status) {
    // Relies on a failed find leaving the position on the first greater entry. With values A and
    // C, seeking B first gives a blank and status 1; TableCurrent then reads C and replaces both
    // the blank and the status.
    if (TableFind(table, key, keyValue, recordOut, cursor, status) == 1) return 1;
    return TableCurrent(table, key, recordOut, cursor, status);
}

int TableCurrent(MemTable* table, int key, char* recordOut, int cursor, int* status) {
    cursor = CursorOf(table, cursor);
    std::uint32_t r = KeyValid(table, key) ? IndexCurrent(table, key, cursor) : 0;
    return TableAnswer(table, r, recordOut, cursor, status, TableStatusNotFound);
}

int TableFirst(MemTable* table, int key, char* recordOut, int cursor, int* status) {
    cursor = CursorOf(table, cursor);
    std::uint32_t r = KeyValid(table, key) ? IndexFirst(table, key, cursor) : 0;
    return TableAnswer(table, r, recordOut, cursor, status, TableStatusNoMore);
}

// A walk reads records in key order, which is not their order in the store:
// loading a record a few steps ahead hides most of the wait for each one.
static void TablePrefetchAhead(MemTable* table, int key, int cursor) {
    constexpr int kAhead = 8;
    const KeyPosition& at = table->cursors[cursor].keys[key - 1];
    const PageBuffer* b = &table->keyPages[key - 1];
    if (at.page == 0 || b->page != at.page || at.index + kAhead > b->count) return;
    StorePrefetchRecord(table, PagePointer(b, at.index + kAhead));
}

int TableNext(MemTable* table, int key, char* recordOut, int cursor, int* status) {
    cursor = CursorOf(table, cursor);
    std::uint32_t r = KeyValid(table, key) ? IndexNext(table, key, cursor) : 0;
    if (r != 0) TablePrefetchAhead(table, key, cursor);
    return TableAnswer(table, r, recordOut, cursor, status, TableStatusNoMore);
}

int TableUpdate(MemTable* table, const char* record, int cursor, int* status) {
    cursor = CursorOf(table, cursor);
    TableCursor* c = &table->cursors[cursor];
    if (c->current == 0) {
        SetStatus(status, TableStatusNoCurrent);
        return -1;
    }
    // The index orders records by the key values in the store itself: a
    // rewrite that would change one is refused before anything is written.
    // The key fields are compared with the stored record as they stand in
    // the caller's record, and the record is packed straight over it; one
    // lying across two chunks goes through the cursor's record buffer.
    unsigned char* place = StoreRecordViewForWrite(table, c->current);
    unsigned char* packed = place;
    if (place == nullptr) {
        packed = c->record.get();
        StoreReadRecord(table, c->current, packed, cursor);
    }
    if (!KeyFieldsKept(&table->schema, packed, record)) {
        SetStatus(status, TableStatusKeyChanged);
        return -1;
    }
    PackRecordInline(&table->schema, record, packed);
    if (place == nullptr) StoreWriteRecord(table, c->current, packed, cursor);
    SetStatus(status, TableStatusDone);
    return 1;
}
