// The record store on the table's record stream (layout in recordstore.h).
#include "recordstore.h"

#include "bytes.h"
#include "memtable.h"
#include "prefetch.h"

#include <algorithm>
#include <cstring>

// Keeps a table's records in one chunked byte stream: a 128-byte header, the field descriptors,
// then packed records of one fixed length, so a record's place follows from its number alone.
// StoreFormat lays out an empty stream and StoreOpen loads its header into table->recordHeader.
// The record functions take lengths, bounds and counters from that in-memory copy, so StoreOpen
// has to run before them. Copying functions seek the given cursor and then read or write there,
// while the view functions hand out a pointer into a chunk.
static void StoreWriteHeader(MemTable* table, int cursor) {
    unsigned char header[kRecordHeaderBytes] = {};
    PutU32(header + 4, 1);
    PutU16(header + 8, table->schema.recordLength);
    // With 3 fields this is 128 + 3 x 50 = 278, the offset at which record 1 starts.
    PutU16(header + 12, kRecordHeaderBytes + kFieldDescriptorBytes * table->schema.fieldCount);
    StreamWrite(&table->records, header, sizeof header, cursor);
}

// The descriptor's offset adds only the widths (not width x occurs).
static void StoreWriteDescriptors(MemTable* table, int cursor) {
    int offset = 0;
    for (const SchemaField& field : table->schema.fields) {
        unsigned char d[kFieldDescriptorBytes] = {};
        // A name is cut at 29 bytes, so byte 29 stays zero and the stored name ends in a NUL.
        std::memcpy(d, field.name.data(), std::min<std::size_t>(field.name.size(), 29));
        d[30] = static_cast<unsigned char>(field.type);
        PutU16(d + 31, offset);
        PutU16(d + 33, field.width);
        PutU16(d + 35, field.decimals);
        PutU16(d + 37, field.occurs);
        StreamWrite(&table->records, d, sizeof d, cursor);
        offset += field.width;
    }
}

void StoreFormat(MemTable* table, int cursor) {
    // The reset comes first, and no seek separates the writes after it: their order alone puts the
    // descriptors behind the header.
    StreamReset(&table->records, table->chunkSize, table->cursorCount);
    StoreWriteHeader(table, cursor);
    StoreWriteDescriptors(table, cursor);
}

int StoreOpen(MemTable* table, int cursor) {
    // A second read would put back the formatted counters and lose the records appended since,
    // because appends advance only the copy in memory.
    if (table->recordHeaderRead) return 1;
    unsigned char h[18];
    StreamSeek(&table->records, 0, cursor);
    StreamRead(&table->records, h, sizeof h, cursor);
    RecordHeader* r = &table->recordHeader;
    r->reserved = GetU32(h);
    r->nextRecord = GetU32(h + 4);
    r->recordLength = GetU16(h + 8);
    r->reservedHalf = GetU16(h + 10);
    r->headerLength = GetU16(h + 12);
    r->liveCount = GetU32(h + 14);
    table->recordHeaderRead = true;
    return 1;
}

static std::size_t StoreRecordPosition(const MemTable* table, std::uint32_t n) {
    const RecordHeader* r = &table->recordHeader;
    // Header length 278 and record length 100 put record 3 at 278 + 2 x 100 = 478. n must not be
    // 0, as the unsigned n - 1 would wrap, so callers reject it first.
    return r->headerLength + std::size_t(n - 1) * r->recordLength;
}

int StoreReadRecord(MemTable* table, std::uint32_t n, unsigned char* packed, int cursor) {
    if (n == 0 || n >= table->recordHeader.nextRecord) return -1;
    StreamSeek(&table->records, StoreRecordPosition(table, n), cursor);
    StreamRead(&table->records, packed, table->recordHeader.recordLength, cursor);
    return 1;
}

int StoreWriteRecord(MemTable* table, std::uint32_t n, const unsigned char* packed, int cursor) {
    if (n == 0 || n > table->recordHeader.nextRecord) return -1;
    StreamSeek(&table->records, StoreRecordPosition(table, n), cursor);
    StreamWrite(&table->records, packed, table->recordHeader.recordLength, cursor);
    return 1;
}

std::uint32_t StoreAppendRecord(MemTable* table, const unsigned char* packed, int cursor) {
    // The counter moves before the write, so n is already below nextRecord when StoreWriteRecord
    // checks it. The first append to an empty table gets 1 and leaves 2.
    std::uint32_t n = table->recordHeader.nextRecord++;
    StoreWriteRecord(table, n, packed, cursor);
    ++table->recordHeader.liveCount;
    return n;
}

const unsigned char* StoreRecordView(const MemTable* table, std::uint32_t n) {
    if (n == 0 || n >= table->recordHeader.nextRecord) return nullptr;
    return StreamView(&table->records, StoreRecordPosition(table, n),
                      table->recordHeader.recordLength);
}

unsigned char* StoreRecordViewForWrite(MemTable* table, std::uint32_t n) {
    return const_cast<unsigned char*>(StoreRecordView(table, n));
}

unsigned char* StoreAppendInPlace(MemTable* table, std::uint32_t* n) {
    return StoreAppendAt(&table->records, &table->recordHeader, n);
}

int StoreBlankRecord(MemTable* table, std::uint32_t n, int cursor) {
    if (n == 0 || n >= table->recordHeader.nextRecord) return -1;
    --table->recordHeader.liveCount;
    StreamSeek(&table->records, StoreRecordPosition(table, n), cursor);
    StreamZero(&table->records, table->recordHeader.recordLength, cursor);
    return 1;
}

void StorePrefetchRecord(const MemTable* table, std::uint32_t n) {
    // The check must precede the lookup below, which indexes the chunk list with the computed
    // place.
    if (n == 0 || n >= table->recordHeader.nextRecord) return;
    std::size_t position = StoreRecordPosition(table, n);
    const ChunkStream* s = &table->records;
    ChunkPlace at = StreamPlace(s, position);
    // This asks for the memory at the record's start, not for its whole length.
    OSTRA_PREFETCH(s->chunks[at.chunk].get() + at.offset);
}
