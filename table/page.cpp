// Index pages (formats in page.h): page buffers, reading and writing pages,
// allocation, and the index header page.
#include "page.h"

#include "bytes.h"
#include "index.h"
#include "memtable.h"

#include <cstring>

// The storage is not cleared: entries are read only below the count, after
// they were copied or written (and PageWrite writes a page's tail as zero
// bytes itself, which the structural check verifies).
void PageBufferInit(PageBuffer* buffer) {
    // Only the entry area is allocated, because the page header is decoded into the buffer's
    // members; that leaves 21504 - 24 = 21480 bytes.
    buffer->storage =
        std::make_unique_for_overwrite<unsigned char[]>(kPageBufferBytes - kPageHeaderBytes);
    buffer->entries = buffer->storage.get();
    buffer->inner = buffer->count = 0;
    buffer->parent = buffer->prev = buffer->next = buffer->lead = 0;
    buffer->skip = 0;
    buffer->page = 0;
}

// Copies on the first change: a buffer that views the stream gets its entries copied into its own
// storage. Call it before changing count or inner, since those two give the number of bytes to
// copy.
unsigned char* PageEntriesForWrite(PageBuffer* buffer) {
    unsigned char* own = buffer->storage.get();
    if (buffer->entries != own) {
        std::memcpy(own, buffer->entries, std::size_t(buffer->count) * PageEntrySize(buffer));
        buffer->entries = own;
    }
    // Cleared even when the entries were already owned: the caller is about to change them, and a
    // later PageRead of the same page would otherwise keep the changed copy instead of reloading.
    buffer->page = 0;
    return own;
}

// Works for both kinds of page, since the record number is the first four bytes of a leaf entry
// and of an inner one.
std::uint32_t PageEntryRecord(const PageBuffer* buffer, int e) {
    return GetU32(buffer->entries + std::size_t(e) * PageEntrySize(buffer));
}

// Writes to the storage and not through `entries`, so a buffer that is still a view must go
// through PageEntriesForWrite first, or the new entry would not be seen by readers. The count is
// left to the caller.
void PageSetEntry(PageBuffer* buffer, int e, std::uint32_t record, std::uint32_t child) {
    unsigned char* at = buffer->storage.get() + std::size_t(e) * PageEntrySize(buffer);
    PutU32(at, record);
    if (buffer->inner) PutU32(at + 4, child);
}

// Fills the header members only; the caller still has to set `entries` and `page`.
static void PageDecodeHeader(PageBuffer* buffer, const unsigned char* bytes) {
    buffer->inner = GetU16(bytes);
    buffer->parent = GetU32(bytes + 2);
    buffer->prev = GetU32(bytes + 6);
    buffer->next = GetU32(bytes + 10);
    buffer->count = GetU16(bytes + 14);
    buffer->lead = GetU32(bytes + 16);
    buffer->skip = GetU16(bytes + kPageSkipOffset);
}

static void PageEncodeHeader(const PageBuffer* buffer, unsigned char* bytes) {
    PutU16(bytes, buffer->inner);
    PutU32(bytes + 2, buffer->parent);
    PutU32(bytes + 6, buffer->prev);
    PutU32(bytes + 10, buffer->next);
    PutU16(bytes + 14, buffer->count);
    PutU32(bytes + 16, buffer->lead);
    PutU16(bytes + kPageSkipOffset, buffer->skip);
    // PageWrite passes an uninitialised array, so the reserved half must be written here for the
    // page bytes to be well defined.
    PutU16(bytes + kPageSkipOffset + 2, 0);
}

void PageRebase(unsigned char* entries, int count, int size, int skip, int to,
                const unsigned char* common, int length) {
    // From here on d is at least 1, which keeps the shifts by 8 * (4 - d) at 24 bits or less.
    if (to >= skip) return;
    // Every key value holds common's bytes up to the old skip: each prefix
    // becomes those bytes from the new skip on, followed by as much of the
    // old prefix as fits.
    const int d = skip - to;
    const std::uint32_t lead = KeyPrefix(common, to, length);
    // Keeps the top d bytes of the common prefix. With skip 6 and to 4, d is 2: bytes 4 and 5 come
    // from common, and the old prefix (bytes 6 to 9) shifted right by 16 supplies bytes 6 and 7.
    // From d = 4 on, the whole new prefix lies within the shared bytes, so every entry gets the
    // same one.
    const std::uint32_t kept = d < 4 ? lead >> (8 * (4 - d)) << (8 * (4 - d)) : lead;
    for (int i = 0; i < count; ++i) {
        unsigned char* entry = entries + std::size_t(i) * size;
        SetEntryPrefix(entry, size, d < 4 ? kept | EntryPrefix(entry, size) >> (8 * d) : kept);
    }
}

// The count already includes entry e, and the record numbers of its neighbours must be in place,
// because one of them may be looked up here.
void PageAdmit(MemTable* table, int key, unsigned char* entries, int count, int size, int* skip,
               int e, const unsigned char* value, const unsigned char* near, int shared) {
    const int length = table->schema.keys[key - 1].length;
    unsigned char* at = entries + std::size_t(e) * size;
    if (count == 1) { // a lone value shares all its bytes with itself
        *skip = length;
        SetEntryPrefix(at, size, 0);
        return;
    }
    unsigned char scratch[kMaxKeyLength];
    // Either neighbour will do, as both begin with the page's skip bytes. With at least two
    // entries, the last one has a predecessor and any other has a successor.
    if (near == nullptr)
        near = RecordKey(table, key, GetU32(e + 1 < count ? at + size : at - size), scratch);
    // A known `shared` decides this without comparing bytes; only -1 leads to the memcmp over the
    // skip bytes.
    if (shared >= 0 ? shared < *skip : std::memcmp(near, value, *skip) != 0) {
        // Needs no bound: the two values are known to differ somewhere within the first *skip
        // bytes.
        int same = 0;
        while (near[same] == value[same]) ++same;
        // Passes near and not value as the common key, since only near holds all of the old skip
        // bytes. It must run while *skip still has the old length. If the skip is 5 and the values
        // share 3 bytes, the others are rebased from 5 to 3.
        PageRebase(entries, count, size, *skip, same, near, length); // entry e is set below
        *skip = same;
    }
    SetEntryPrefix(at, size, KeyPrefix(value, *skip, length));
}

const unsigned char* PageBytes(const MemTable* table, std::uint32_t n, unsigned char* scratch) {
    std::size_t position = std::size_t(n) * table->pageSize;
    const unsigned char* view = StreamView(&table->index, position, table->pageSize);
    if (view != nullptr) return view;
    StreamPeek(&table->index, position, scratch, table->pageSize);
    return scratch;
}

// A page inside one chunk is read as a view; one split between chunks is
// copied into the buffer's own storage.
void PageRead(MemTable* table, int /*key*/, std::uint32_t n, PageBuffer* buffer, int cursor) {
    // Page number 0 means that the buffer holds nothing, so it must not count as a match. On a
    // match the cursor's stream position is not moved either.
    if (buffer->page == n && n != 0) return;
    std::size_t position = std::size_t(n) * table->pageSize;
    StreamSeek(&table->index, position, cursor);
    const unsigned char* view = StreamView(&table->index, position, table->pageSize);
    if (view != nullptr) {
        PageDecodeHeader(buffer, view);
        buffer->entries = view + kPageHeaderBytes;
    } else {
        unsigned char* scratch = table->conversion.get();
        StreamRead(&table->index, scratch, table->pageSize, cursor);
        // The header comes first because its count and kind give the size of the copy below.
        PageDecodeHeader(buffer, scratch);
        std::memcpy(buffer->storage.get(), scratch + kPageHeaderBytes,
                    std::size_t(buffer->count) * PageEntrySize(buffer));
        buffer->entries = buffer->storage.get();
    }
    buffer->page = n;
}

// A stale mark would do harm even in a buffer that is a view: it would show the new entry bytes
// beside its old count and skip. Clearing the mark makes the next PageRead decode the header
// again.
void PageForget(MemTable* table, std::uint32_t n, const PageBuffer* writer) {
    PageBuffer* shared[] = {&table->sibling, &table->newPage, &table->parent, &table->child};
    for (PageBuffer* b : shared)
        if (b != writer && b->page == n) b->page = 0;
    for (int k = 0; k < table->schema.keyCount; ++k) {
        PageBuffer* b = &table->keyPages[k];
        if (b != writer && b->page == n) b->page = 0;
    }
}

void PageWrite(MemTable* table, int /*key*/, std::uint32_t n, PageBuffer* buffer, int cursor) {
    std::size_t position = std::size_t(n) * table->pageSize;
    // An overflowing page must be split before it is written, since the zero tail is the page size
    // less header and entries. Ten leaf entries in a 4096-byte page give 24 + 80 + 3992.
    std::size_t used = std::size_t(buffer->count) * PageEntrySize(buffer);
    unsigned char header[kPageHeaderBytes];
    PageEncodeHeader(buffer, header);
    StreamSeek(&table->index, position, cursor);
    StreamWrite(&table->index, header, sizeof header, cursor);
    StreamWrite(&table->index, buffer->entries, used, cursor);
    StreamZero(&table->index, table->pageSize - kPageHeaderBytes - used, cursor);
    PageForget(table, n, buffer);
    // The buffer ends as a view of the page it now holds, as a read of it
    // would leave it, whether it held a copy or a view of another page: the
    // next insertion into it can then go straight into the stream
    // (PageInsertInPlace, the sorted load's direct append) instead of through
    // another copy and a whole-page write.
    const unsigned char* view = StreamView(&table->index, position, table->pageSize);
    if (view != nullptr)
        buffer->entries = view + kPageHeaderBytes;
    else if (buffer->entries != buffer->storage.get())
        buffer->entries = PageEntriesForWrite(buffer);
    // Set last, because PageEntriesForWrite clears the mark.
    buffer->page = n;
}

bool PageInsertInPlace(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer, int e,
                       std::uint32_t record, std::uint32_t child, const unsigned char* value,
                       const unsigned char* near, int shared) {
    const KeyHeader* h = &table->indexHeader.keys[key - 1];
    std::size_t position = std::size_t(n) * table->pageSize;
    unsigned char* bytes = StreamViewForWrite(&table->index, position, table->pageSize);
    const int capacity = buffer->inner ? h->innerCapacity : h->capacity;
    // All tests come before the first change, so false leaves page and buffer as they were. A
    // buffer that went through PageEntriesForWrite has lost its mark and fails here.
    if (bytes == nullptr || buffer->page != n || buffer->entries != bytes + kPageHeaderBytes ||
        buffer->count + 1 > capacity)
        return false;
    const int entrySize = PageEntrySize(buffer);
    unsigned char* entries = bytes + kPageHeaderBytes;
    unsigned char* at = entries + std::size_t(e) * entrySize;
    // Uses the count before the insertion; when e equals it, the entry is appended and nothing
    // moves.
    std::memmove(at + entrySize, at, std::size_t(buffer->count - e) * entrySize);
    PutU32(at, record);
    if (buffer->inner) PutU32(at + 4, child);
    buffer->count += 1;
    // The other prefixes stay valid, so only the new entry gets one and near is not read.
    if (shared >= buffer->skip) { // the value begins with the page's shared bytes
        SetEntryPrefix(at, entrySize, KeyPrefix(value, buffer->skip, h->keyLength));
    } else {
        // Reached when the value shares fewer bytes than the skip, or when `shared` is -1 and the
        // match is still unknown.
        const int skip = buffer->skip;
        PageAdmit(table, key, entries, buffer->count, entrySize, &buffer->skip, e, value, near,
                  shared);
        // PageAdmit has rebased the prefixes in the stream but changed the skip only in the
        // buffer; the stored skip must follow, or later reads would compare prefixes at the wrong
        // key bytes.
        PutU16(bytes + kPageSkipOffset, buffer->skip);
        table->skipsShrunkInPlace += buffer->skip < skip;
    }
    // Only count and skip are patched in the stream's header. A parent, prev, next or lead changed
    // in the buffer is not stored on this path.
    PutU16(bytes + 14, buffer->count);
    PageForget(table, n, buffer);
    return true;
}

// Only the in-memory counter moves; the page has no contents until the caller writes it.
std::uint32_t PageAllocate(MemTable* table) {
    return table->indexHeader.nextPage++;
}

// The key header's members that are not kept in page 0.
static void IndexDeriveKeys(MemTable* table) {
    for (int k = 0; k < table->schema.keyCount; ++k) {
        KeyHeader* h = &table->indexHeader.keys[k];
        // A 4096-byte page gives 4072 / 12 = 339 inner entries, against 4072 / 8 = 509 in a leaf.
        h->innerCapacity =
            static_cast<std::uint16_t>((table->pageSize - kPageHeaderBytes) / kInnerEntryBytes);
    }
}

static void IndexFillHeader(MemTable* table) {
    IndexHeader* h = &table->indexHeader;
    *h = IndexHeader{};
    // Page 0 is the header itself, so the first tree page is 1 and 0 can stand for no page.
    h->nextPage = 1;
    h->pageSize = static_cast<std::uint16_t>(table->pageSize);
    h->keyCount = static_cast<std::uint16_t>(table->schema.keyCount);
    for (int k = 0; k < table->schema.keyCount; ++k) {
        h->keys[k].keyLength = static_cast<std::uint16_t>(table->schema.keys[k].length);
        h->keys[k].capacity =
            static_cast<std::uint16_t>((table->pageSize - kPageHeaderBytes) / kLeafEntryBytes);
    }
    IndexDeriveKeys(table);
}

static void IndexEncodeHeader(const IndexHeader* h, unsigned char* page) {
    PutU32(page, h->reserved);
    PutU32(page + 4, h->nextPage);
    PutU16(page + 8, h->reservedHalf);
    PutU16(page + 10, h->pageSize);
    PutU16(page + 12, h->keyCount);
    // Covers all key slots, so those beyond the key count are stored as the zeros IndexFillHeader
    // left. Key 2's slot starts at 14 + 16 = 30.
    for (int k = 0; k < kMaxKeys; ++k) {
        unsigned char* kh = page + kIndexHeaderKeyOffset + k * kKeyHeaderBytes;
        PutU32(kh, h->keys[k].root);
        PutU16(kh + 4, h->keys[k].keyLength);
        PutU16(kh + 6, h->keys[k].capacity);
        PutU32(kh + 8, h->keys[k].firstLeaf);
        PutU32(kh + 12, h->keys[k].lastLeaf);
    }
}

// Leaves the members that are not stored as they are, so IndexDeriveKeys has to follow.
static void IndexDecodeHeader(IndexHeader* h, const unsigned char* page) {
    h->reserved = GetU32(page);
    h->nextPage = GetU32(page + 4);
    h->reservedHalf = GetU16(page + 8);
    h->pageSize = GetU16(page + 10);
    h->keyCount = GetU16(page + 12);
    for (int k = 0; k < kMaxKeys; ++k) {
        const unsigned char* kh = page + kIndexHeaderKeyOffset + k * kKeyHeaderBytes;
        h->keys[k].root = GetU32(kh);
        h->keys[k].keyLength = GetU16(kh + 4);
        h->keys[k].capacity = GetU16(kh + 6);
        h->keys[k].firstLeaf = GetU32(kh + 8);
        h->keys[k].lastLeaf = GetU32(kh + 12);
    }
}

void IndexFormat(MemTable* table) {
    IndexFillHeader(table);
    StreamReset(&table->index, table->chunkSize, table->cursorCount);
    unsigned char* page = table->conversion.get();
    // The encoder fills only the front of the page, and the scratch buffer may hold an earlier
    // page's bytes.
    std::memset(page, 0, table->pageSize);
    IndexEncodeHeader(&table->indexHeader, page);
    StreamWrite(&table->index, page, table->pageSize, 0);
}

int IndexOpen(MemTable* table, int cursor) {
    // Page 0 still has its formatted contents, so decoding it again later would set the roots to 0
    // and the next page back to 1, losing the trees. IndexFormat does not set this flag, so the
    // first open must come before any page is allocated.
    if (table->indexHeaderRead) return 1;
    unsigned char* page = table->conversion.get();
    StreamSeek(&table->index, 0, cursor);
    StreamRead(&table->index, page, table->pageSize, cursor);
    IndexDecodeHeader(&table->indexHeader, page);
    IndexDeriveKeys(table);
    table->indexHeaderRead = true;
    return 1;
}
