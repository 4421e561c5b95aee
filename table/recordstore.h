// The record store: the record stream's header, field descriptors and the
// records in packed form, addressed by record number (1, 2, ...; 0 = none).
//
// Record stream layout (integers little-endian):
//
//   offset  size  content
//   0       4     reserved, 0
//   4       4     next record number (1 in an empty table)
//   8       2     record length (packed form)
//   10      2     reserved, 0
//   12      2     header length: 128 + 50 x field count
//   14      4     live record count
//   18      110   zero
//   128     50 x field count   field descriptors, in FieldDef order
//   header length + (n - 1) x record length   record n, record length bytes
//
// Field descriptor (50 bytes):
//
//   offset  size  content
//   0       30    name, NUL-padded
//   30      1     type letter
//   31      2     offset: sum of the widths of the fields before
//   33      2     width
//   35      2     decimals
//   37      2     occurs
//   39      11    zero
//
// The header in the stream keeps the values it was formatted with; only the
// in-memory RecordHeader changes afterwards. A record number once given is
// never given again; a blanked record keeps its zero-filled slot.
#pragma once

#include "chunkstream.h"

#include <cstdint>

struct MemTable;

struct RecordHeader {
    std::uint32_t reserved;
    std::uint32_t nextRecord;
    std::uint32_t liveCount;
    std::uint16_t recordLength;
    std::uint16_t reservedHalf;
    std::uint16_t headerLength;
};

constexpr int kRecordHeaderBytes = 128;
constexpr int kFieldDescriptorBytes = 50;

// Resets the record stream and writes the header and field descriptors.
void StoreFormat(MemTable* table, int cursor);

// Reads the stream header into table->recordHeader once. -> 1.
int StoreOpen(MemTable* table, int cursor);

// Reads record n into packed. -> 1, or -1 when n is not below the next number.
int StoreReadRecord(MemTable* table, std::uint32_t n, unsigned char* packed, int cursor);

// Writes packed over record n. -> 1, or -1 when n is above the next number
// (n equal to it, one past the last record, is allowed).
int StoreWriteRecord(MemTable* table, std::uint32_t n, const unsigned char* packed, int cursor);

// Appends packed as a new record. -> its record number.
std::uint32_t StoreAppendRecord(MemTable* table, const unsigned char* packed, int cursor);

// Record n's bytes in the stream when they lie inside one chunk, else null
// (then StoreReadRecord / StoreWriteRecord). Null when n is not a record.
const unsigned char* StoreRecordView(const MemTable* table, std::uint32_t n);
unsigned char* StoreRecordViewForWrite(MemTable* table, std::uint32_t n);

// Appends a record as StoreAppendRecord does, its bytes left for the caller
// to write, every one, at the place returned; *n receives its number. -> null
// with nothing changed when the record would not lie inside one chunk.
unsigned char* StoreAppendInPlace(MemTable* table, std::uint32_t* n);

// StoreAppendInPlace on the table's record stream and header, inline for
// every add.
inline unsigned char* StoreAppendAt(ChunkStream* records, RecordHeader* r, std::uint32_t* n) {
    unsigned char* place = StreamWriteView(
        records, r->headerLength + std::size_t(r->nextRecord - 1) * r->recordLength,
        r->recordLength);
    if (place == nullptr) return nullptr;
    *n = r->nextRecord++;
    ++r->liveCount;
    return place;
}

// Starts loading record n from memory ahead of a read; changes nothing.
void StorePrefetchRecord(const MemTable* table, std::uint32_t n);

// Zero-fills record n and takes it out of the live count; its number stays
// used. -> 1, or -1 when n is not below the next number.
int StoreBlankRecord(MemTable* table, std::uint32_t n, int cursor);
