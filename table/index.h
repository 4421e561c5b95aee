// Key index search and traversal: one B-tree per key in the index stream,
// ordering record numbers by their records' key values, and the per-cursor
// positions that the table's first / next / current / seek operations rest on.
//
// The index keeps no key bytes: every comparison reads the key value out of
// the record in the record store (KeyReader). A record's key fields therefore
// must never change while it is indexed; TableUpdate refuses a rewrite that
// would change them (KeyFieldsKept, schema.h).
//
// Invariants of every key's tree (checked by TableCheck):
//  1. Every indexed record is named exactly once: by a leaf entry or as the
//     separator of an inner entry.
//  2. A leaf's lead holds the record number of the separator just before the
//     leaf in key order; the key's first leaf has lead 0.
//  3. The records' key values ascend (memcmp order, equal values allowed
//     except in key 1) along the in-order walk; every level is a prev/next
//     chain in key order.
//  4. Every page names its parent; the root's parent is 0.
//
// Search position (page, e): entry e of a leaf or inner page, e = count after
// the last entry. Cursor position (page, i), always on a leaf: i = 0 is the
// leaf's lead, i >= 1 is entry i - 1; (0, 0) stands nowhere.
//
// Key numbers are 1-based. The key's current page buffer is left holding the
// page of the position that an operation returns.
#pragma once

#include "chunkstream.h"
#include "schema.h"

#include <cstdint>

struct MemTable;
struct PageBuffer;

// Hands out the key values of records for one key of one table: a view into
// the record stream when the key is one run of the record inside one chunk
// (the common case, a few instructions), else a copy in `scratch`.
struct KeyReader {
    const ChunkStream* records;
    const MemTable* table;
    int key;
    int length;                // key length
    std::size_t base;          // stream position of record 0's key run, modulo the size type
    std::size_t recordLength;
    bool gather;               // the parts are not one run: copied one by one
    unsigned char scratch[kMaxKeyLength];
};

void KeyReaderInit(KeyReader* reader, const MemTable* table, int key);

// Record's key value: a view into the record stream, or a copy in scratch
// (key length bytes) when it is not one run of bytes inside one chunk.
const unsigned char* RecordKey(const MemTable* table, int key, std::uint32_t record,
                               unsigned char* scratch);

// RecordKey into the reader's scratch, for what KeyOf does not read itself.
const unsigned char* KeyGather(KeyReader* reader, std::uint32_t record);

// The key value of an indexed record (length bytes), valid until the next call.
inline const unsigned char* KeyOf(KeyReader* reader, std::uint32_t record) {
    if (reader->gather) return KeyGather(reader, record);
    std::size_t position = reader->base + std::size_t(record) * reader->recordLength;
    ChunkPlace at = StreamPlace(reader->records, position);
    if (at.offset + reader->length <= std::size_t(reader->records->chunkSize))
        return reader->records->chunks[at.chunk].get() + at.offset;
    StreamPeek(reader->records, position, reader->scratch, reader->length);
    return reader->scratch;
}

// Searches key `key` for value from page *page (the root). -> 1 found at the first of the
// equal entries in key order, 0 not found with the leaf insertion point.
// *page and *entry receive the search position.
int IndexSearch(MemTable* table, int key, const unsigned char* value, std::uint32_t* page,
                int* entry, int cursor);

// Steps a search position to the next / previous entry in key order.
// -> its record number, or 0 when there is none.
std::uint32_t IndexSuccessor(MemTable* table, int key, std::uint32_t* page, int* entry, int cursor);
std::uint32_t IndexPredecessor(MemTable* table, int key, std::uint32_t* page, int* entry,
                               int cursor);

// -> the record number of the entry at a search position.
std::uint32_t EntryRecord(MemTable* table, int key, std::uint32_t page, int entry, int cursor);

// Cursor operations. -> a record number, or 0.
std::uint32_t IndexFirst(MemTable* table, int key, int cursor);
std::uint32_t IndexNext(MemTable* table, int key, int cursor);
std::uint32_t IndexCurrent(MemTable* table, int key, int cursor);

// Searches and sets the cursor position: on the found entry, else on the
// first greater entry, else nowhere. An empty key leaves it unchanged.
// -> the record number if found, else 0.
std::uint32_t IndexSeek(MemTable* table, int key, const unsigned char* value, int cursor);

// Descends from page n along lead pointers to a leaf, reading pages into
// buffer. -> the leaf's page number.
std::uint32_t IndexLeftmostLeaf(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer,
                                int cursor);

// The key's current page buffer, created on first use.
PageBuffer* IndexKeyPage(MemTable* table, int key);
