// The table operations: creation and release, adding, finding, seeking,
// walking and rewriting records (contracts in memtable.h).
//
// Every record crosses through the cursor's record buffer: packed there on the
// way in, read there from the store and unpacked into the caller's buffer on
// the way out. A cursor's current record number changes only on a fetch.
#include "memtable.h"

#include "index.h"
#include "indexinsert.h"

#include <algorithm>
#include <cstring>

static void SetStatus(int* status, int code) {
    if (status != nullptr) *status = code;
}

static int CursorOf(const MemTable* table, int cursor) {
    return cursor < 0 || cursor >= table->cursorCount ? 0 : cursor;
}

static bool KeyValid(const MemTable* table, int key) {
    return key >= 1 && key <= table->schema.keyCount;
}

static void TableOpenCursor(MemTable* table, int cursor) {
    StoreOpen(table, cursor);
    IndexOpen(table, cursor);
    TableCursor* c = &table->cursors[cursor];
    for (KeyPosition& at : c->keys) at = KeyPosition{0, 0};
    c->record = std::make_unique<unsigned char[]>(kCursorRecordBytes);
}

MemTable* TableCreate(MemTable* table, const FieldDef* fields, const KeyDef* keys, int chunkSize,
                      int pageSize, int cursorCount, int* status) {
    table->chunkSize = chunkSize;
    table->pageSize = std::min(pageSize, kMaxPageSize);
    table->cursorCount = std::max(cursorCount, 1);
    table->schema = Schema{}; // clears the compiled flag with the arrays it guards
    table->storage = false;
    table->recordHeaderRead = table->indexHeaderRead = false;
    table->cursors.clear();
    table->cursors.resize(table->cursorCount);
    table->conversion = std::make_unique<unsigned char[]>(kPageBufferBytes);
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

// Reads record r into the caller's buffer and makes it the current record.
static void TableFetch(MemTable* table, std::uint32_t r, char* recordOut, int cursor) {
    TableCursor* c = &table->cursors[cursor];
    StoreReadRecord(table, r, c->record.get(), cursor);
    UnpackRecord(&table->schema, c->record.get(), recordOut);
    c->current = r;
}

static void TableBlankAnswer(MemTable* table, char* recordOut, int cursor) {
    unsigned char* packed = table->cursors[cursor].record.get();
    std::memset(packed, ' ', table->schema.recordLength);
    UnpackRecord(&table->schema, packed, recordOut);
}

// Fetches r when it is a record, else gives the blank answer with `missing`.
static int TableAnswer(MemTable* table, std::uint32_t r, char* recordOut, int cursor, int* status,
                       int missing) {
    if (r == 0) {
        TableBlankAnswer(table, recordOut, cursor);
        SetStatus(status, missing);
        return -1;
    }
    TableFetch(table, r, recordOut, cursor);
    SetStatus(status, TableStatusDone);
    return 1;
}

int TableAdd(MemTable* table, const char* record, int cursor, int* status) {
    cursor = CursorOf(table, cursor);
    unsigned char* packed = table->cursors[cursor].record.get();
    PackRecord(&table->schema, record, packed);
    std::uint32_t n = StoreAppendRecord(table, packed, cursor);
    unsigned char value[kMaxKeyLength];
    for (int key = 1; key <= table->schema.keyCount; ++key) {
        ExtractKey(&table->schema, key, packed, value);
        if (IndexInsert(table, key, value, n, key == 1, cursor) != 1) {
            StoreBlankRecord(table, n, cursor);
            SetStatus(status, TableStatusDuplicate);
            return -1;
        }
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
    PackRecord(&table->schema, record, c->record.get());
    // The index orders records by the key values in the store itself.
    if (!IndexKeysKept(table, c->current, c->record.get())) {
        SetStatus(status, TableStatusKeyChanged);
        return -1;
    }
    StoreWriteRecord(table, c->current, c->record.get(), cursor);
    SetStatus(status, TableStatusDone);
    return 1;
}
