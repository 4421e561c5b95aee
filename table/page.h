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
//   6       2     capacity: (page size - 20) / (key length + 4)
//   8       4     first leaf page
//   12      4     last leaf page
//
// Tree page:
//
//   offset  size                   content
//   0       2                      inner: 0 leaf, 1 inner page
//   2       4                      parent, 0 for the root
//   6       4                      prev page on the same level, 0 if none
//   10      4                      next page on the same level, 0 if none
//   14      2                      count of entries
//   16      4                      lead: leading pointer
//   20      count x (key len + 4)  entries ascending: key value, 4-byte pointer
//   rest                           zero
//
// Page 0 keeps the contents it was formatted with; afterwards only the
// in-memory IndexHeader changes.
#pragma once

#include <cstdint>
#include <memory>

struct MemTable;

constexpr int kPageHeaderBytes = 20;
constexpr int kMaxPageSize = 20480;
// A buffer holds a page of up to 20480 bytes and one overflowing entry.
constexpr int kPageBufferBytes = kMaxPageSize + 1024;
constexpr int kIndexHeaderKeyOffset = 14;
constexpr int kKeyHeaderBytes = 16;

struct KeyHeader {
    std::uint32_t root;
    std::uint16_t keyLength;
    std::uint16_t capacity;
    std::uint32_t firstLeaf;
    std::uint32_t lastLeaf;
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

// The entry area, owned by the buffer, for changing entries.
unsigned char* PageEntriesForWrite(PageBuffer* buffer, int entrySize);

// Pointer i of a page: lead for 0, else the pointer of entry i - 1.
std::uint32_t PagePointer(const PageBuffer* buffer, int i, int entrySize);

// Reads page n of key `key` into buffer (the key gives the entry size).
// Changes made to a buffer's header alone must be written before the buffer
// is read again: a read of the page it holds skips the copy.
void PageRead(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int cursor);

// Writes buffer as page n of key `key`: header, count entries, zero tail.
void PageWrite(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int cursor);

// Inserts (value, pointer) at entry e of page n straight in the index stream
// when buffer is a view of page n and the page has room: the same page results
// as changing a copy and writing it back, without the two copies. -> false,
// with nothing changed, when that does not apply.
bool PageInsertInPlace(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int e,
                       const unsigned char* value, std::uint32_t pointer);

// -> the next page number, which is then used.
std::uint32_t PageAllocate(MemTable* table);

// Fills the key headers from the compiled schema, resets the index stream and
// writes page 0 through cursor 0.
void IndexFormat(MemTable* table);

// Reads page 0 into table->indexHeader once. -> 1.
int IndexOpen(MemTable* table, int cursor);

// The stream bytes of page n (page size bytes), without touching any buffer
// or cursor position: a view, or a copy in `scratch` when the page is split
// between chunks. For descending the tree and for the structural check.
const unsigned char* PageBytes(const MemTable* table, std::uint32_t n, unsigned char* scratch);
