// Key index search and traversal (rules in index.h).
//
// IndexSearch descends with a binary search per page straight over the
// stream's bytes and remembers the nearest separator to the right of the
// path; it lands on the same entry as scanning each page from its first entry
// and then stepping back over equal values, which is the first equal entry in
// key order, and leaves that entry's page in the key's current page.
#include "index.h"

#include "bytes.h"
#include "memtable.h"
#include "prefetch.h"

#include <cstring>

static int KeyLength(const MemTable* table, int key) {
    return table->indexHeader.keys[key - 1].keyLength;
}

PageBuffer* IndexKeyPage(MemTable* table, int key) {
    PageBuffer* b = &table->keyPages[key - 1];
    if (!b->storage) PageBufferInit(b);
    return b;
}

// The first 8 bytes as a big-endian number: comparing two of these orders
// keys as memcmp does, without a call; most keys differ within them.
static std::uint64_t KeyPrefix(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

// memcmp(a, b, length) < 0.
static bool KeyLess(const unsigned char* a, const unsigned char* b, int length) {
    // Shorter keys must not take this path, since KeyPrefix reads 8 bytes whatever the length. At
    // exactly 8, equal prefixes leave a memcmp of 0 bytes, which gives false.
    if (length >= 8) {
        std::uint64_t x = KeyPrefix(a), y = KeyPrefix(b);
        if (x != y) return x < y;
        return std::memcmp(a + 8, b + 8, length - 8) < 0;
    }
    return std::memcmp(a, b, length) < 0;
}

// The first of count entries whose key is not below value.
static int PageLowerBound(const unsigned char* entries, int count, int entrySize,
                          const unsigned char* value, int keyLength) {
    int low = 0;
    int high = count;
    // Entries before low are below value, those from high on are not. For keys 10, 20, 20, 30 and
    // value 20, high drops to 2, then 1, low rises to 1, and 1 is returned. When every entry is
    // below value the result is count.
    while (low < high) {
        int mid = (low + high) / 2;
        if (KeyLess(entries + std::size_t(mid) * entrySize, value, keyLength))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int IndexSearch(MemTable* table, int key, const unsigned char* value, std::uint32_t* page,
                int* entry, int cursor) {
    const int keyLength = KeyLength(table, key);
    const int entrySize = keyLength + 4;
    std::uint32_t n = *page;
    std::uint32_t separatorPage = 0; // nearest equal separator right of the path
    int separatorEntry = 0;
    for (;;) {
        const unsigned char* bytes = PageBytes(table, n, table->conversion.get());
        const unsigned char* entries = bytes + kPageHeaderBytes;
        int count = GetU16(bytes + 14);
        PrefetchRange(entries, std::size_t(count) * entrySize);
        int e = PageLowerBound(entries, count, entrySize, value, keyLength);
        const unsigned char* at = entries + std::size_t(e) * entrySize;
        bool equal = e < count && std::memcmp(at, value, keyLength) == 0;
        if (GetU16(bytes) == 0) { // leaf
            int found = 1;
            // A leaf whose entries are all below value is followed in key order by the nearest
            // separator to its right; if that one is equal, it is the first match.
            if (equal) {
                *page = n, *entry = e;
            } else if (e == count && separatorPage != 0) {
                *page = separatorPage, *entry = separatorEntry;
            } else {
                *page = n, *entry = e, found = 0;
            }
            // The descent looked at raw bytes only; this read puts the resulting page, perhaps an
            // ancestor of the leaf, in the key's buffer, where IndexSeek tests inner.
            PageRead(table, key, *page, IndexKeyPage(table, key), cursor);
            return found;
        }
        // When e equals count, this page has no separator right of the path, so the one remembered
        // from higher up still applies.
        if (e < count) separatorPage = equal ? n : 0, separatorEntry = e;
        // Goes left of entry e even when it is equal, because earlier duplicates may lie there.
        // That child is the lead for e = 0, otherwise the pointer ending entry e - 1, the 4 bytes
        // just before at.
        n = e == 0 ? GetU32(bytes + 16) : GetU32(at - 4);
    }
}

std::uint32_t IndexLeftmostLeaf(MemTable* table, int key, std::uint32_t n, PageBuffer* buffer,
                                int cursor) {
    PageRead(table, key, n, buffer, cursor);
    while (buffer->inner) {
        n = buffer->lead;
        PageRead(table, key, n, buffer, cursor);
    }
    return n;
}

// Descends from page n along the last pointers to a leaf.
static std::uint32_t IndexRightmostLeaf(MemTable* table, int key, std::uint32_t n,
                                        PageBuffer* buffer, int cursor) {
    const int entrySize = KeyLength(table, key) + 4;
    PageRead(table, key, n, buffer, cursor);
    while (buffer->inner) {
        // Pointer 0 is the lead and pointer i belongs to entry i - 1, so index count is the last
        // one.
        n = PagePointer(buffer, buffer->count, entrySize);
        PageRead(table, key, n, buffer, cursor);
    }
    return n;
}

// The i for which the parent's pointer i is `child`, or -1.
static int PageFindPointer(const PageBuffer* parent, std::uint32_t child, int entrySize) {
    for (int i = 0; i <= parent->count; ++i)
        if (PagePointer(parent, i, entrySize) == child) return i;
    return -1;
}

std::uint32_t EntryRecord(MemTable* table, int key, std::uint32_t page, int entry, int cursor) {
    const int entrySize = KeyLength(table, key) + 4;
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, page, b, cursor);
    if (!b->inner) return PagePointer(b, entry + 1, entrySize);
    // An inner page's pointer names a child; the separator's record number is the lead of the
    // first leaf below it. That walk overwrites b, so page is read again before returning.
    IndexLeftmostLeaf(table, key, PagePointer(b, entry + 1, entrySize), b, cursor);
    std::uint32_t record = b->lead;
    PageRead(table, key, page, b, cursor);
    return record;
}

std::uint32_t IndexSuccessor(MemTable* table, int key, std::uint32_t* page, int* entry,
                             int cursor) {
    const int entrySize = KeyLength(table, key) + 4;
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, *page, b, cursor);
    if (b->inner) {
        *page = IndexLeftmostLeaf(table, key, PagePointer(b, *entry + 1, entrySize), b, cursor);
        *entry = 0;
        return PagePointer(b, 1, entrySize);
    }
    if (*entry + 1 < b->count) {
        *entry += 1;
        return PagePointer(b, *entry + 1, entrySize);
    }
    // Past a leaf's last entry the next one is a separator higher up. Entry i stands between
    // pointers i and i + 1, so coming up from pointer 2 of a page with 5 entries gives entry 2,
    // while from pointer 5 the climb goes on. The last leaf has next 0 and returns before *page
    // moves.
    for (;;) {
        if (b->parent == 0 || b->next == 0) return 0;
        std::uint32_t left = *page;
        *page = b->parent;
        PageRead(table, key, *page, b, cursor);
        *entry = PageFindPointer(b, left, entrySize);
        if (*entry < b->count) return EntryRecord(table, key, *page, *entry, cursor);
    }
}

std::uint32_t IndexPredecessor(MemTable* table, int key, std::uint32_t* page, int* entry,
                               int cursor) {
    const int entrySize = KeyLength(table, key) + 4;
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, *page, b, cursor);
    if (b->inner) {
        *page = IndexRightmostLeaf(table, key, PagePointer(b, *entry, entrySize), b, cursor);
        *entry = b->count - 1;
        return PagePointer(b, b->count, entrySize);
    }
    if (*entry > 0) {
        *entry -= 1;
        return PagePointer(b, *entry + 1, entrySize);
    }
    // The climb uses its own variable, so *page and *entry keep their values when 0 is returned.
    // It ends at the first pointer i above 0, as entry i - 1 stands just before it.
    std::uint32_t current = *page;
    for (;;) {
        if (b->parent == 0 || b->prev == 0) return 0;
        std::uint32_t left = current;
        current = b->parent;
        PageRead(table, key, current, b, cursor);
        int i = PageFindPointer(b, left, entrySize);
        if (i > 0) {
            *page = current, *entry = i - 1;
            return EntryRecord(table, key, current, i - 1, cursor);
        }
    }
}

std::uint32_t IndexFirst(MemTable* table, int key, int cursor) {
    std::uint32_t first = table->indexHeader.keys[key - 1].firstLeaf;
    if (first == 0) return 0;
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, first, b, cursor);
    table->cursors[cursor].keys[key - 1] = KeyPosition{first, 1};
    return PagePointer(b, 1, KeyLength(table, key) + 4);
}

std::uint32_t IndexNext(MemTable* table, int key, int cursor) {
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (at->page == 0) return 0;
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, at->page, b, cursor);
    // The next leaf is entered at index 0, its lead, which is the record of the separator between
    // the two leaves, so separators are visited without climbing. After the last leaf's last entry
    // 0 is returned and the cursor stays there.
    if (at->index == b->count) {
        if (b->next == 0) return 0;
        *at = KeyPosition{b->next, 0};
        PageRead(table, key, at->page, b, cursor);
    } else {
        at->index += 1;
    }
    return PagePointer(b, at->index, KeyLength(table, key) + 4);
}

std::uint32_t IndexCurrent(MemTable* table, int key, int cursor) {
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (at->page == 0) return 0;
    PageBuffer* b = IndexKeyPage(table, key);
    // The buffer belongs to the key, not the cursor, and may hold another page by now.
    PageRead(table, key, at->page, b, cursor);
    return PagePointer(b, at->index, KeyLength(table, key) + 4);
}

std::uint32_t IndexSeek(MemTable* table, int key, const unsigned char* value, int cursor) {
    std::uint32_t page = table->indexHeader.keys[key - 1].root;
    if (page == 0) return 0;
    const int entrySize = KeyLength(table, key) + 4;
    int e = 0;
    int found = IndexSearch(table, key, value, &page, &e, cursor);
    PageBuffer* b = IndexKeyPage(table, key);
    // Search entries count from 0, cursor indexes from 1. In a leaf of 5 entries e = 5 gives index
    // 6, past the end, so the cursor goes to the next leaf's lead, or to (0, 0) when next is 0.
    KeyPosition at{page, e + 1};
    if (b->inner) { // a separator: its record is the lead of the leaf after it
        at = KeyPosition{IndexLeftmostLeaf(table, key, PagePointer(b, e + 1, entrySize), b, cursor),
                         0};
    } else if (at.index == b->count + 1) {
        at = KeyPosition{b->next, 0};
    }
    table->cursors[cursor].keys[key - 1] = at;
    // When found, b already holds the page of at. The move to the next leaf reads no page, but it
    // happens only when nothing was found.
    return found ? PagePointer(b, at.index, entrySize) : 0;
}
