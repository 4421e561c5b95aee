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
//   6       2     leaf capacity: (page size - 24) / 8
//   8       4     first leaf page
//   12      4     last leaf page
//
// Tree page:
//
//   offset  size             content
//   0       2                inner: 0 leaf, 1 inner page
//   2       4                parent, 0 for the root
//   6       4                prev page on the same level, 0 if none
//   10      4                next page on the same level, 0 if none
//   14      2                count of entries
//   16      4                lead: leading pointer
//   20      2                skip: every key value of the page's entries
//                            begins with the same `skip` bytes
//   22      2                reserved, 0
//   24      count x 8 or 12  entries ascending by their records' key values:
//                            a leaf entry is a record number and its prefix
//                            (4 + 4); an inner entry is its separator's record
//                            number, the child page after the separator and
//                            the separator's prefix (4 + 4 + 4)
//   rest                     zero
//
// An entry's prefix is bytes skip to skip + 3 of its record's key value as a
// big-endian number (bytes beyond the key's end count as zero): prefixes
// order entries as their key values do, and a search compares the sought
// value with a prefix in registers, reading the record's key value only when
// the two are equal. The rest of the key value is read from its record in the
// record store, so a page keeps (page size - 24) / 8 leaf entries or
// (page size - 24) / 12 inner entries whatever the key's length. Pages of at
// least 48 bytes keep two inner entries, which the tree needs.
//
// Skip is not always the longest prefix the page's key values share: an
// entry inserted shrinks it when its value does not share it (PageAdmit); the
// halves of a split keep the skip of the page they come from, and two pages
// that pass entries between them take the prefix both share. Only the first
// page of a level (a key's first leaf, a new root) starts from one entry,
// with the key's length as its skip.
//
// Page 0 keeps the contents it was formatted with; afterwards only the
// in-memory IndexHeader changes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

struct MemTable;

constexpr int kPageHeaderBytes = 24;
constexpr int kMaxPageSize = 20480;
constexpr int kLeafEntryBytes = 8;
constexpr int kInnerEntryBytes = 12;
constexpr int kPageSkipOffset = 20;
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
    // The value of the last search ending in a leaf begins with the bytes
    // that leaf's keys share (its skip): its entry's prefix needs no record.
    bool searchShares;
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
    int skip = 0;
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
inline std::uint32_t PagePointer(const PageBuffer* buffer, int i) {
    if (i == 0) return buffer->lead;
    const unsigned char* p = buffer->entries + std::size_t(i - 1) * PageEntrySize(buffer) +
                             (buffer->inner ? 4 : 0); // an inner entry's child, a leaf's record
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The record number of entry e: a leaf's record, an inner page's separator.
std::uint32_t PageEntryRecord(const PageBuffer* buffer, int e);

// Reads page n of key `key` into buffer.
// Changes made to a buffer's header alone must be written before the buffer
// is read again: a read of the page it holds skips the copy.
void PageRead(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int cursor);

// Writes buffer as page n of key `key`: header, count entries, zero tail.
void PageWrite(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int cursor);

// The prefix of a key value of `length` bytes after `skip` bytes (page.h).
inline std::uint32_t KeyPrefix(const unsigned char* value, int skip, int length) {
    std::uint32_t v = 0;
    if (skip + 4 <= length) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(&v, value + skip, 4);
        return __builtin_bswap32(v);
#else
        return std::uint32_t(value[skip]) << 24 | std::uint32_t(value[skip + 1]) << 16 |
               std::uint32_t(value[skip + 2]) << 8 | value[skip + 3];
#endif
    }
    for (int i = skip; i < skip + 4; ++i) v = v << 8 | (i < length ? value[i] : 0);
    return v;
}

// Rebuilds the prefixes of count entries (of `size` bytes) kept for a skip
// of `skip` bytes for a shorter skip `to`, `common` being the key value of
// any of them; no record is read. Nothing changes when to >= skip.
void PageRebase(unsigned char* entries, int count, int size, int skip, int to,
                const unsigned char* common, int length);

// The prefix at the end of an entry of `size` bytes (little-endian, as the
// page's other integers; one load or store where the processor is).
inline std::uint32_t EntryPrefix(const unsigned char* entry, int size) {
    const unsigned char* p = entry + size - 4;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
#else
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
#endif
}

inline void SetEntryPrefix(unsigned char* entry, int size, std::uint32_t v) {
    unsigned char* p = entry + size - 4;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &v, 4);
#else
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
#endif
}

// Gives entry e of count entries (of `size` bytes), just stored, the prefix
// of its key value `value`. When the value does not begin with the page's
// *skip bytes, *skip shrinks to the bytes it shares with the others and their
// prefixes are rebased. `near` is the key value of entry e + 1 or e - 1, or
// null to read it; `shared`, when not -1, the bytes value and near share
// (at least the skip, or exactly).
// A page of one entry gets the key's length as its skip.
void PageAdmit(MemTable* table, int key, unsigned char* entries, int count, int size, int* skip,
               int e, const unsigned char* value, const unsigned char* near = nullptr,
               int shared = -1);

// Stores entry e of the buffer: record, and on an inner page the child page.
// Its prefix is left to the caller (PageAdmit, KeyPrefix).
void PageSetEntry(PageBuffer* buffer, int e, std::uint32_t record, std::uint32_t child);

// Inserts the entry (record, child) for key value `value` at entry e of page
// n straight in the index stream when buffer is a view of page n, the page
// has room and the value begins with the page's skip bytes: the same page
// results as changing a copy and writing it back, without the two copies.
// `near` and `shared` as for PageAdmit. -> false, with nothing changed, when
// that does not apply.
bool PageInsertInPlace(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int e,
                       std::uint32_t record, std::uint32_t child, const unsigned char* value,
                       const unsigned char* near, int shared);

// Clears the mark of every buffer but writer that holds page n, whose stream
// bytes writer has just changed.
void PageForget(MemTable* table, std::uint32_t n, const PageBuffer* writer);

// -> the next page number, which is then used.
std::uint32_t PageAllocate(MemTable* table);

// Fills the key headers from the compiled schema, resets the index stream and
// writes page 0 through cursor 0. Page sizes below 48 bytes are not supported.
void IndexFormat(MemTable* table);

// Reads page 0 into table->indexHeader once. -> 1.
int IndexOpen(MemTable* table, int cursor);

// The stream bytes of page n (page size bytes), without touching any buffer
// or cursor position: a view, or a copy in `scratch` when the page is split
// between chunks. For descending the tree and for the structural check.
const unsigned char* PageBytes(const MemTable* table, std::uint32_t n, unsigned char* scratch);
