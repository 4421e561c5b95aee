// Index pages: the index stream's header page, the tree page format, the
// in-memory page buffers, and reading, writing and allocating pages.
//
// Page n occupies bytes [n x page size, (n + 1) x page size) of the index
// stream. Page 0 is the index header; tree pages follow in allocation order.
// Pages are never freed. Integers are little-endian.
//
// Index header (page 0):
//
//   offset  size     content
//   0       4        reserved, 0
//   4       4        next page number to allocate (1 in an empty table)
//   8       2        reserved, 0
//   10      2        page size
//   12      2        key count
//   14      15 x 16  key headers; those beyond the key count are zero
//   254     rest     not used (zero)
//
// Key header (16 bytes):
//
//   offset  size  content
//   0       4     root page, 0 while the key is empty
//   4       2     key length
//   6       2     leaf capacity: (page size - 20) / 4
//   8       4     first leaf page
//   12      4     last leaf page
//
// Tree page:
//
//   offset  size            content
//   0       2               inner: 0 leaf, 1 inner page
//   2       4               parent, 0 for the root
//   6       4               prev page on the same level, 0 if none
//   10      4               next page on the same level, 0 if none
//   14      2               count of entries
//   16      4               lead: leading pointer
//   20      count x 4 or 8  entries ascending by their records' key values:
//                           a leaf entry is a record number (4 bytes); an
//                           inner entry is its separator's record number and
//                           the child page after the separator (4 + 4)
//   rest                    zero
//
// Entries hold no key bytes: an entry's key value is read from its record in
// the record store, so a page keeps (page size - 20) / 4 leaf entries or
// (page size - 20) / 8 inner entries whatever the key's length. Pages of at
// least 36 bytes keep two inner entries, which the tree needs.
//
// Page 0 keeps the contents it was formatted with; afterwards only the
// in-memory IndexHeader changes.
#pragma once

#include <cstdint>
#include <memory>

struct MemTable;

constexpr int kPageHeaderBytes = 20;
constexpr int kMaxPageSize = 20480;
constexpr int kLeafEntryBytes = 4;
constexpr int kInnerEntryBytes = 8;
// A buffer holds a page of up to 20480 bytes and one overflowing entry.
constexpr int kPageBufferBytes = kMaxPageSize + 1024;
constexpr int kIndexHeaderKeyOffset = 14;
constexpr int kKeyHeaderBytes = 16;

// The first five members are the stream's key header; the rest is derived
// from the page size and the schema when the index is formatted or opened.
struct KeyHeader {
    std::uint32_t root;
    std::uint16_t keyLength;
    std::uint16_t capacity; // leaf entries a page keeps between operations
    std::uint32_t firstLeaf;
    std::uint32_t lastLeaf;
    std::uint16_t innerCapacity; // inner entries a page keeps between operations
    // The leaf the last search of a deeper tree ended in, or 0. Once two
    // searches in a row have ended there (values that come in key order), a
    // search for a value inside its range starts there, until one misses:
    // first at the entry after the one found last. A page once a leaf stays
    // one.
    std::uint32_t finger;
    int fingerEntry; // the entry that search found there
    bool fingerOn;
};

struct IndexHeader {
    std::uint32_t reserved;
    std::uint32_t nextPage;
    std::uint16_t reservedHalf;
    std::uint16_t pageSize;
    std::uint16_t keyCount;
    KeyHeader keys[15]; // keys[0] is key 1
};

// A page in memory. Entries are read through `entries`, which points either
// at `storage` or straight at the page's bytes in the index stream (a view:
// reading a page then costs no copy). Code that changes entries first calls
// PageEntriesForWrite, which makes the buffer own a copy.
//
// `page` names the page whose stream contents the buffer holds unchanged, or
// 0: a read of that page into this buffer can skip the copy. PageWrite of a
// page through one buffer clears the mark of every other buffer holding it.
// Entries at and beyond `count` are undefined in memory; PageWrite writes the
// stream's page tail as zero bytes.
struct PageBuffer {
    int inner = 0;
    int count = 0;
    std::uint32_t parent = 0;
    std::uint32_t prev = 0;
    std::uint32_t next = 0;
    std::uint32_t lead = 0;
    const unsigned char* entries = nullptr;
    std::unique_ptr<unsigned char[]> storage;
    std::uint32_t page = 0;
};

// Gives a buffer its storage and makes it an empty page that holds no page.
void PageBufferInit(PageBuffer* buffer);

// Bytes of one entry of the buffer's kind of page.
inline int PageEntrySize(const PageBuffer* buffer) {
    return buffer->inner ? kInnerEntryBytes : kLeafEntryBytes;
}

// The entry area, owned by the buffer, for changing entries.
unsigned char* PageEntriesForWrite(PageBuffer* buffer);

// Pointer i of a page: lead for 0, else the pointer of entry i - 1 (a leaf
// entry's record, an inner entry's child page).
std::uint32_t PagePointer(const PageBuffer* buffer, int i);

// The record number of entry e: a leaf's record, an inner page's separator.
std::uint32_t PageEntryRecord(const PageBuffer* buffer, int e);

// Reads page n of key `key` into buffer.
// Changes made to a buffer's header alone must be written before the buffer
// is read again: a read of the page it holds skips the copy.
void PageRead(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int cursor);

// Writes buffer as page n of key `key`: header, count entries, zero tail.
void PageWrite(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int cursor);

// Stores entry e of the buffer: record, and on an inner page the child page.
void PageSetEntry(PageBuffer* buffer, int e, std::uint32_t record, std::uint32_t child);

// Inserts the entry (record, child) at entry e of page n straight in the
// index stream when buffer is a view of page n and the page has room: the
// same page results as changing a copy and writing it back, without the two
// copies. -> false, with nothing changed, when that does not apply.
bool PageInsertInPlace(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int e,
                       std::uint32_t record, std::uint32_t child);

// Clears the mark of every buffer but writer that holds page n, whose stream
// bytes writer has just changed.
void PageForget(MemTable* table, std::uint32_t n, const PageBuffer* writer);

// -> the next page number, which is then used.
std::uint32_t PageAllocate(MemTable* table);

// Fills the key headers from the compiled schema, resets the index stream and
// writes page 0 through cursor 0. Page sizes below 36 bytes are not supported.
void IndexFormat(MemTable* table);

// Reads page 0 into table->indexHeader once. -> 1.
int IndexOpen(MemTable* table, int cursor);

// The stream bytes of page n (page size bytes), without touching any buffer
// or cursor position: a view, or a copy in `scratch` when the page is split
// between chunks. For descending the tree and for the structural check.
const unsigned char* PageBytes(const MemTable* table, std::uint32_t n, unsigned char* scratch);
