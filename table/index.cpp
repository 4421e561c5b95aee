// Key index search and traversal (rules in index.h).
//
// IndexSearch descends with a binary search per page straight over the
// stream's bytes and remembers the nearest separator to the right of the
// path; it lands on the same entry as scanning each page from its first entry
// and then stepping back over equal values, which is the first equal entry in
// key order, and leaves that entry's page in the key's current page.
//
// Each probe first compares the entry's prefix (page.h) with the sought
// value's bytes after the page's skip, in registers; only when the two are
// equal does it read the record's key value through the KeyReader. A value
// that does not begin with the page's skip bytes lies before or after all of
// the page's entries, which one comparison with the first entry tells. The
// search keeps how many leading bytes the sought value shares with the
// nearest key below it and with the nearest key at or above it: every key
// between those two shares the smaller of the two counts, so a comparison
// starts after them.
#include "index.h"

#include "bytes.h"
#include "keycompare.h"
#include "memtable.h"

#include <algorithm>
#include <cstring>

// The comparisons below run for every probe of a search: keeping them inline
// keeps the search's state in registers.
#if defined(__GNUC__) || defined(__clang__)
#define INDEX_INLINE inline __attribute__((always_inline))
#else
#define INDEX_INLINE inline
#endif

PageBuffer* IndexKeyPage(MemTable* table, int key) {
    PageBuffer* b = &table->keyPages[key - 1];
    if (!b->storage) PageBufferInit(b);
    return b;
}

void KeyReaderInit(KeyReader* reader, const MemTable* table, int key) {
    const KeyHeader* h = &table->indexHeader.keys[key - 1];
    const RecordHeader* r = &table->recordHeader;
    reader->records = &table->records;
    reader->table = table;
    reader->key = key;
    reader->length = h->keyLength;
    reader->recordLength = r->recordLength;
    const int run = table->schema.keys[key - 1].run;
    reader->gather = run < 0;
    // Record n starts at header length + (n - 1) x record length.
    reader->base = std::size_t(r->headerLength) + std::size_t(std::max(run, 0)) - r->recordLength;
}

const unsigned char* RecordKey(const MemTable* table, int key, std::uint32_t record,
                               unsigned char* scratch) {
    const SchemaKey* k = &table->schema.keys[key - 1];
    const RecordHeader* r = &table->recordHeader;
    std::size_t position = r->headerLength + std::size_t(record - 1) * r->recordLength;
    if (k->run >= 0) {
        const unsigned char* view = StreamView(&table->records, position + k->run, k->length);
        if (view != nullptr) return view;
        StreamPeek(&table->records, position + k->run, scratch, k->length);
        return scratch;
    }
    unsigned char* out = scratch;
    for (const KeyPart* part = k->parts; part->offset != -1; ++part) {
        if (part->width == 0) continue;
        StreamPeek(&table->records, position + part->offset, out, part->width);
        out += part->width;
    }
    return scratch;
}

const unsigned char* KeyGather(KeyReader* reader, std::uint32_t record) {
    return RecordKey(reader->table, reader->key, record, reader->scratch);
}

namespace {

// Key values read through the KeyReader: any key, any stream.
struct AnyKeys {
    KeyReader* reader;
    const unsigned char* operator()(std::uint32_t record) const { return KeyOf(reader, record); }
};

// The common case with its arithmetic in registers: a key that is one run of
// the record, at least 8 bytes long, in a record stream below 4 GiB.
struct RunKeys {
    const std::unique_ptr<unsigned char[]>* chunks;
    std::uint32_t base; // as in KeyReader, modulo 2^32
    std::uint32_t recordLength;
    std::uint32_t chunkSize;
    std::uint32_t lastOffset; // the greatest in-chunk offset of a key inside one chunk
    const MemTable* table;    // for a key across two chunks
    int key;
    unsigned char* scratch;
    const unsigned char* operator()(std::uint32_t record) const {
        std::uint32_t position = base + record * recordLength;
        std::uint32_t offset = position % chunkSize;
        if (offset <= lastOffset) return chunks[position / chunkSize].get() + offset;
        return RecordKey(table, key, record, scratch);
    }
};

struct PageSearch {
    int sameBelow = 0; // prefix the value shares with the nearest key below it
    int sameAbove = 0; // prefix it shares with the nearest key at or above it
    bool equal = false; // the entry found holds the value
};

// The first of count entries (of `size` bytes) whose key is not below value;
// every key of the page begins with the value's first skip bytes.
template <typename Keys>
INDEX_INLINE int PageLowerBound(const unsigned char* entries, int count, int size, int skip,
                                const unsigned char* value, int length, const Keys& keys,
                                PageSearch* s) {
    int low = 0;
    int high = count;
    int below = s->sameBelow, above = s->sameAbove;
    bool equal = false;
    if (count == 0) {
        s->equal = false;
        return 0;
    }
    const std::uint32_t sought = KeyPrefix(value, skip, length);
    const int held = std::min(skip + 4, length); // bytes the skip and a prefix cover
    while (low < high) {
        int mid = int(unsigned(low + high) / 2);
        const unsigned char* at = entries + std::size_t(mid) * size;
        const std::uint32_t prefix = EntryPrefix(at, size);
        int same = length;
        int c = 0;
        if (prefix != sought) {
            same = skip + LeadingZeroBytes32(prefix ^ sought);
            c = prefix < sought ? -1 : 1;
        } else if (held < length) {
            c = KeyCompare(keys(GetU32(at)), value, std::max(held, std::min(below, above)), length,
                           &same);
        }
        if (c < 0) {
            low = mid + 1;
            below = same;
        } else {
            high = mid;
            above = same;
            equal = c == 0;
        }
    }
    s->sameBelow = below, s->sameAbove = above, s->equal = equal;
    return low;
}

// Whether the value begins with the skip bytes every key of the page shares:
// -> 0 when it does, else -1 (1) when it lies below (above) every key, with
// the prefix it shares with the page's keys in *s.
template <typename Keys>
INDEX_INLINE int PageOutside(const unsigned char* entries, int skip, const unsigned char* value,
                             const Keys& keys, PageSearch* s) {
    const int known = std::min(s->sameBelow, s->sameAbove);
    if (known >= skip) return 0;
    int same = 0;
    const int c = KeyCompare(keys(GetU32(entries)), value, known, skip, &same);
    if (c == 0) return 0;
    s->equal = false;
    if (c < 0) {
        s->sameBelow = same;
        return 1;
    }
    s->sameAbove = same;
    return -1;
}

// Entry a of the finger leaf below the value and entry b not below it: the
// first entry not below it lies in (a, b], and it is the one the descent
// finds, since the entries before it and the separator before the leaf are
// all below the value. The entry after the one found last is tried first,
// then the whole leaf. -> 1 found, 0 not found, with the search position and
// the leaf in the key's current page; -1 when the value lies elsewhere.
template <typename Keys>
int FingerSearch(MemTable* table, int key, const Keys& keys, int length,
                 const unsigned char* value, std::uint32_t* page, int* entry, int cursor) {
    KeyHeader* h = &table->indexHeader.keys[key - 1];
    if (!h->fingerOn) return -1;
    h->fingerOn = false; // until it finds
    const std::uint32_t n = h->finger;
    const unsigned char* bytes = PageBytes(table, n, table->conversion.get());
    const unsigned char* entries = bytes + kPageHeaderBytes;
    const int count = GetU16(bytes + 14);
    const int skip = GetU16(bytes + kPageSkipOffset);
    auto at = [&](int e) { return keys(GetU32(entries + std::size_t(e) * kLeafEntryBytes)); };
    PageSearch s;
    int a = std::min(h->fingerEntry, count - 1);
    int b = a + 1;
    int cb = 0; // entry b against the value
    bool next = KeyCompare(at(a), value, 0, length, &s.sameBelow) < 0 && b < count &&
                (cb = KeyCompare(at(b), value, 0, length, &s.sameAbove)) >= 0;
    if (!next) {
        a = 0, b = count - 1;
        if (KeyCompare(at(a), value, 0, length, &s.sameBelow) >= 0) return -1;
        cb = KeyCompare(at(b), value, 0, length, &s.sameAbove);
        if (cb < 0) return -1;
    }
    const unsigned char* between = entries + std::size_t(a + 1) * kLeafEntryBytes;
    int e = a + 1 +
            PageLowerBound(between, b - a - 1, kLeafEntryBytes, skip, value, length, keys, &s);
    bool equal = e == b ? cb == 0 : s.equal;
    *page = n;
    *entry = e;
    PageRead(table, key, n, IndexKeyPage(table, key), cursor);
    h->fingerOn = true;
    h->fingerEntry = e;
    h->searchShares = true; // inside the leaf's range
    return equal ? 1 : 0;
}

template <typename Keys>
int IndexSearchWith(MemTable* table, int key, const Keys& keys, int length,
                    const unsigned char* value, std::uint32_t* page, int* entry, int cursor) {
    int near = FingerSearch(table, key, keys, length, value, page, entry, cursor);
    if (near != -1) return near;
    std::uint32_t n = *page;
    std::uint32_t separatorPage = 0; // nearest equal separator right of the path
    int separatorEntry = 0;
    PageSearch s;
    for (;;) {
        const unsigned char* bytes = PageBytes(table, n, table->conversion.get());
        const unsigned char* entries = bytes + kPageHeaderBytes;
        const int count = GetU16(bytes + 14);
        const bool inner = GetU16(bytes) != 0;
        const int skip = GetU16(bytes + kPageSkipOffset);
        const int side = PageOutside(entries, skip, value, keys, &s);
        const int e = side != 0 ? (side < 0 ? 0 : count)
                                : PageLowerBound(entries, count,
                                                 inner ? kInnerEntryBytes : kLeafEntryBytes, skip,
                                                 value, length, keys, &s);
        if (!inner) {
            int found = 1;
            if (s.equal) {
                *page = n, *entry = e;
            } else if (e == count && separatorPage != 0) {
                *page = separatorPage, *entry = separatorEntry;
            } else {
                *page = n, *entry = e, found = 0;
            }
            PageRead(table, key, *page, IndexKeyPage(table, key), cursor);
            KeyHeader* h = &table->indexHeader.keys[key - 1];
            h->fingerOn = n == h->finger && n != h->root;
            h->finger = n;
            h->fingerEntry = e;
            h->searchShares = side == 0;
            return found;
        }
        if (e < count) separatorPage = s.equal ? n : 0, separatorEntry = e;
        n = e == 0 ? GetU32(bytes + 16)
                   : GetU32(entries + std::size_t(e - 1) * kInnerEntryBytes + 4);
    }
}

} // namespace

int IndexSearch(MemTable* table, int key, const unsigned char* value, std::uint32_t* page,
                int* entry, int cursor) {
    const SchemaKey* k = &table->schema.keys[key - 1];
    const ChunkStream* records = &table->records;
    const RecordHeader* r = &table->recordHeader;
    if (k->run >= 0 && k->length >= 8 && records->length <= 0xffffffffu) {
        unsigned char scratch[kMaxKeyLength];
        // Record n starts at header length + (n - 1) x record length.
        RunKeys keys{records->chunks.data(),
                     std::uint32_t(r->headerLength) + std::uint32_t(k->run) - r->recordLength,
                     r->recordLength,
                     std::uint32_t(records->chunkSize),
                     std::uint32_t(records->chunkSize - k->length),
                     table,
                     key,
                     scratch};
        return IndexSearchWith(table, key, keys, k->length, value, page, entry, cursor);
    }
    KeyReader reader;
    KeyReaderInit(&reader, table, key);
    return IndexSearchWith(table, key, AnyKeys{&reader}, reader.length, value, page, entry,
                           cursor);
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
    PageRead(table, key, n, buffer, cursor);
    while (buffer->inner) {
        n = PagePointer(buffer, buffer->count);
        PageRead(table, key, n, buffer, cursor);
    }
    return n;
}

// The i for which the parent's pointer i is `child`, or -1.
static int PageFindPointer(const PageBuffer* parent, std::uint32_t child) {
    for (int i = 0; i <= parent->count; ++i)
        if (PagePointer(parent, i) == child) return i;
    return -1;
}

// An inner entry names its separator's record itself, which is also the lead
// of the leftmost leaf after the separator.
std::uint32_t EntryRecord(MemTable* table, int key, std::uint32_t page, int entry, int cursor) {
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, page, b, cursor);
    return PageEntryRecord(b, entry);
}

std::uint32_t IndexSuccessor(MemTable* table, int key, std::uint32_t* page, int* entry,
                             int cursor) {
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, *page, b, cursor);
    if (b->inner) {
        *page = IndexLeftmostLeaf(table, key, PagePointer(b, *entry + 1), b, cursor);
        *entry = 0;
        return PagePointer(b, 1);
    }
    if (*entry + 1 < b->count) {
        *entry += 1;
        return PagePointer(b, *entry + 1);
    }
    for (;;) {
        if (b->parent == 0 || b->next == 0) return 0;
        std::uint32_t left = *page;
        *page = b->parent;
        PageRead(table, key, *page, b, cursor);
        *entry = PageFindPointer(b, left);
        if (*entry < b->count) return EntryRecord(table, key, *page, *entry, cursor);
    }
}

std::uint32_t IndexPredecessor(MemTable* table, int key, std::uint32_t* page, int* entry,
                               int cursor) {
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, *page, b, cursor);
    if (b->inner) {
        *page = IndexRightmostLeaf(table, key, PagePointer(b, *entry), b, cursor);
        *entry = b->count - 1;
        return PagePointer(b, b->count);
    }
    if (*entry > 0) {
        *entry -= 1;
        return PagePointer(b, *entry + 1);
    }
    std::uint32_t current = *page;
    for (;;) {
        if (b->parent == 0 || b->prev == 0) return 0;
        std::uint32_t left = current;
        current = b->parent;
        PageRead(table, key, current, b, cursor);
        int i = PageFindPointer(b, left);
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
    return PagePointer(b, 1);
}

std::uint32_t IndexNext(MemTable* table, int key, int cursor) {
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (at->page == 0) return 0;
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, at->page, b, cursor);
    if (at->index == b->count) {
        if (b->next == 0) return 0;
        *at = KeyPosition{b->next, 0};
        PageRead(table, key, at->page, b, cursor);
    } else {
        at->index += 1;
    }
    return PagePointer(b, at->index);
}

std::uint32_t IndexCurrent(MemTable* table, int key, int cursor) {
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (at->page == 0) return 0;
    PageBuffer* b = IndexKeyPage(table, key);
    PageRead(table, key, at->page, b, cursor);
    return PagePointer(b, at->index);
}

std::uint32_t IndexSeek(MemTable* table, int key, const unsigned char* value, int cursor) {
    std::uint32_t page = table->indexHeader.keys[key - 1].root;
    if (page == 0) return 0;
    int e = 0;
    int found = IndexSearch(table, key, value, &page, &e, cursor);
    PageBuffer* b = IndexKeyPage(table, key);
    KeyPosition at{page, e + 1};
    if (b->inner) { // a separator: its record is the lead of the leaf after it
        at = KeyPosition{IndexLeftmostLeaf(table, key, PagePointer(b, e + 1), b, cursor), 0};
    } else if (at.index == b->count + 1) {
        at = KeyPosition{b->next, 0};
    }
    table->cursors[cursor].keys[key - 1] = at;
    return found ? PagePointer(b, at.index) : 0;
}
