// MemTable: a keyed table kept entirely in memory, declared by a FieldDef
// list and a KeyDef list. Records cross this interface in the slotted form
// (each field: width bytes then a NUL); key values are raw bytes of the key's
// length, the key's fields concatenated, each blank-padded by the caller.
// Key 1 is unique; other keys accept equal values. Nothing is deleted or
// saved: the contents last as long as the table.
//
// Ownership: the caller allocates the MemTable (new MemTable), passes it to
// TableCreate, calls TableRelease when done and then deletes it.
//
// Results: 1 success, -1 failure. When `status` is not null it receives one of
// the TableStatus codes. A cursor number below 0 or not below the cursor count
// is taken as cursor 0. Key numbers are 1-based. Lookups that find nothing
// fill recordOut with a blank record (every slot width blanks and a NUL).
// Tables are for one thread at a time.
#pragma once

#include "chunkstream.h"
#include "page.h"
#include "recordstore.h"
#include "schema.h"

#include <cstdint>
#include <memory>
#include <vector>

enum TableStatus {
    TableStatusDone = 32,     // the operation succeeded
    TableStatusNotFound = 1,  // no record with that key value (or none after it)
    TableStatusNoCurrent = 2, // TableUpdate: no current record to rewrite
    TableStatusNoMore = 3,    // TableFirst / TableNext: empty key or past the last
    TableStatusDuplicate = 5, // TableAdd: key-1 value already present, not added
    TableStatusKeyChanged = 6, // TableUpdate: a key field differs from the stored record
};

constexpr int kCursorRecordBytes = 20480;

struct KeyPosition {
    std::uint32_t page; // 0: nowhere
    int index;          // 0: the leaf's lead; i >= 1: entry i - 1
};

struct TableCursor {
    std::unique_ptr<unsigned char[]> record; // packed record being transferred
    std::uint32_t current = 0;               // the record last returned through this cursor
    KeyPosition keys[kMaxKeys] = {};
};

struct MemTable {
    Schema schema;
    int chunkSize = 0;
    int pageSize = 0;
    int cursorCount = 0;
    ChunkStream records;
    ChunkStream index;
    RecordHeader recordHeader = {};
    bool recordHeaderRead = false;
    IndexHeader indexHeader = {};
    bool indexHeaderRead = false;
    PageBuffer keyPages[kMaxKeys]; // each key's current page; storage made on first use
    PageBuffer sibling;
    PageBuffer newPage;
    PageBuffer parent;
    PageBuffer child;
    std::unique_ptr<unsigned char[]> conversion; // page-sized scratch
    bool storage = false;
    std::vector<TableCursor> cursors;
    // Key insertions of a sorted load that took the direct append at the last
    // leaf's end (indexinsert.cpp). Turning it off leaves every insertion to
    // the general path, which gives the same table: the tests build it both ways.
    bool appendInPlace = true;
    std::uint64_t appendsInPlace = 0;
    std::uint64_t appendsAfterLastAdd = 0; // of those, the ones after the last add's record
    std::uint64_t splitsInPlace = 0;       // last leaves split for such an add in the stream
    std::uint64_t skipsShrunkInPlace = 0;  // insertions in the stream that shrank a page's skip
    std::uint64_t splitsRebased = 0;       // in-stream splits whose kept entries were rebased
    // The record the last add packed in place, and its bytes in the record
    // stream (chunks never move, and an indexed record's key fields never
    // change): in a sorted load it is the greatest value, which the next
    // add's key is compared with.
    std::uint32_t lastPackedRecord = 0;
    const unsigned char* lastPacked = nullptr;
};

// PageForget for a page of key `key` written through the key's own page
// buffer, inline: a key's page buffer holds pages of its own tree only, so
// only the shared buffers can hold the page's mark as well. Every add of a
// sorted load calls it.
inline void PageForgetShared(MemTable* table, std::uint32_t n) {
    // Written out: a loop over a list of the four built the list every time.
    if (table->sibling.page == n) table->sibling.page = 0;
    if (table->newPage.page == n) table->newPage.page = 0;
    if (table->parent.page == n) table->parent.page = 0;
    if (table->child.page == n) table->child.page = 0;
}

// Builds an empty table in `table`. All of this system's tables use chunk size
// 20480, page size 4096 (larger is cut to 20480) and one cursor. Status 32.
// -> table.
MemTable* TableCreate(MemTable* table, const FieldDef* fields, const KeyDef* keys, int chunkSize,
                      int pageSize, int cursorCount, int* status);

// Frees everything the table holds; the caller then deletes the object.
void TableRelease(MemTable* table);

// Adds a slotted record. -> 1 (status 32), the cursor's position on every key
// standing on the new entry; -1 when its key-1 value is present (status 5):
// the record's number stays used. The current record is not changed.
int TableAdd(MemTable* table, const char* record, int cursor, int* status);

// -> 1 with the first record of that key value (status 32); -1 with a blank
// record (status 1), the position then on the first greater entry or nowhere.
int TableFind(MemTable* table, int key, const char* keyValue, char* recordOut, int cursor,
              int* status);

// As TableFind, but when the value is absent returns the record with the next
// greater value (1, status 32); -1 with status 1 and a blank record if none.
int TableSeek(MemTable* table, int key, const char* keyValue, char* recordOut, int cursor,
              int* status);

// The first record in key order; -1 with status 3 and a blank for an empty key.
int TableFirst(MemTable* table, int key, char* recordOut, int cursor, int* status);

// The record after the cursor's position; -1 with status 3 and a blank after
// the last one, the position staying where it was.
int TableNext(MemTable* table, int key, char* recordOut, int cursor, int* status);

// The record at the cursor's position; -1 with status 1 and a blank when the
// cursor stands nowhere.
int TableCurrent(MemTable* table, int key, char* recordOut, int cursor, int* status);

// Rewrites the record last returned through the cursor with `record`; no
// index is touched, so key fields must stay as they were. -> 1 (status 32);
// -1 with status 2 when the cursor has returned no record yet, -1 with
// status 6 and nothing written when a key field differs from the stored one.
int TableUpdate(MemTable* table, const char* record, int cursor, int* status);
