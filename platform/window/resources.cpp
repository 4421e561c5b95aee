// The resource loader: FindResourceW, LoadResource, LockResource,
// SizeofResource, LoadStringW, LoadIconW, LoadMenuW and LoadAcceleratorsW,
// reading the standard compiled resource format from the registered images.
//
// Promises (with resources.h): every read is bounds-checked against its
// image or its resource's size; a missing or malformed resource gives the
// function's failure value (null, 0), never a partial read. Every dialog
// template handed out by LoadResource is noted with the window core, so that
// a running dialog can name its template.
#include "window/resources.h"

#include "window/core.h"

#include <cstring>
#include <deque>
#include <string>

namespace {

// A resource type or name: an ordinal (0xFFFF then the number) or a string.
struct ResName {
    int ordinal; // -1 for a string
    std::u16string text;
};

struct ResEntry {
    ResName type;
    ResName name;
    WORD language;
    const unsigned char* data;
    DWORD size;
};

// What LoadMenuW and LoadAcceleratorsW parsed, kept so that loading the
// same resource again gives the same handle: handle = index + 1.
template <typename Item> struct Loaded {
    std::size_t entry; // FindEntry's result for the resource
    std::vector<Item> items;
};

// Function-local statics: images register during static initialisation of
// other files, before this file's globals could be constructed.
std::vector<ResEntry>& Entries() {
    static std::vector<ResEntry> entries;
    return entries;
}
std::deque<Loaded<ViewMenu>>& Menus() {
    static std::deque<Loaded<ViewMenu>> menus;
    return menus;
}
std::deque<Loaded<ResourceAccel>>& AccelTables() {
    static std::deque<Loaded<ResourceAccel>> tables;
    return tables;
}

// Bounded little-endian reads over [begin, end).
struct Reader {
    const unsigned char* begin;
    std::size_t size;
    std::size_t pos;
};

int ReadWord(Reader* r, WORD* out) {
    if (r->pos > r->size || r->size - r->pos < 2) return 0;
    *out = (WORD)(r->begin[r->pos] | (r->begin[r->pos + 1] << 8));
    r->pos += 2;
    return 1;
}

int ReadDword(Reader* r, DWORD* out) {
    WORD lo, hi;
    if (!ReadWord(r, &lo) || !ReadWord(r, &hi)) return 0;
    *out = (DWORD)lo | ((DWORD)hi << 16);
    return 1;
}

// A NUL-terminated UTF-16 string; 0 when it runs past the end.
int ReadText(Reader* r, std::u16string* out) {
    out->clear();
    for (WORD c; ReadWord(r, &c);) {
        if (c == 0) return 1;
        out->push_back((char16_t)c);
    }
    return 0;
}

int ReadName(Reader* r, ResName* out) {
    Reader peek = *r;
    WORD first;
    if (!ReadWord(&peek, &first)) return 0;
    if (first == 0xFFFF) {
        WORD ordinal;
        if (!ReadWord(&peek, &ordinal)) return 0;
        out->ordinal = ordinal;
        out->text.clear();
        *r = peek;
        return 1;
    }
    out->ordinal = -1;
    return ReadText(r, &out->text);
}

std::size_t AlignDword(std::size_t n) {
    return (n + 3) & ~(std::size_t)3;
}

// One record of a compiled resource file, DWORD-aligned:
//
// | offset      | size          | field                                      |
// |-------------|---------------|--------------------------------------------|
// | 0           | 4             | DataSize                                   |
// | 4           | 4             | HeaderSize (from the record's start)       |
// | 8           | 4 or 2n + 2   | TYPE: 0xFFFF and a WORD ordinal, or text   |
// | ...         | 4 or 2n + 2   | NAME: the same                             |
// | ...         | 0 or 2        | padding to a DWORD boundary                |
// | ...         | 4             | DataVersion                                |
// | ...         | 2             | MemoryFlags                                |
// | ...         | 2             | LanguageId                                 |
// | ...         | 4             | Version                                    |
// | ...         | 4             | Characteristics                            |
// | HeaderSize  | DataSize      | the data, then padding to a DWORD boundary |
//
// The file starts with an empty record (DataSize 0, TYPE and NAME ordinal 0).
// Returns the offset of the next record, or 0 when the record is malformed.
std::size_t ParseRecord(const unsigned char* image, std::size_t size, std::size_t at,
                        ResEntry* out) {
    Reader r = {image + at, size - at, 0};
    DWORD dataSize, headerSize;
    if (!ReadDword(&r, &dataSize) || !ReadDword(&r, &headerSize)) return 0;
    if (headerSize < 16 || headerSize > r.size || dataSize > r.size - headerSize) return 0;
    Reader header = {image + at, headerSize, 8};
    if (!ReadName(&header, &out->type) || !ReadName(&header, &out->name)) return 0;
    header.pos = AlignDword(header.pos) + 6; // DataVersion and MemoryFlags
    if (!ReadWord(&header, &out->language)) return 0;
    out->data = image + at + headerSize;
    out->size = dataSize;
    return at + AlignDword((std::size_t)headerSize + dataSize);
}

int SameName(const ResName& have, LPCWSTR want) {
    if (IS_INTRESOURCE(want)) return have.ordinal == (int)(ULONG_PTR)want;
    return have.ordinal < 0 && CoreSameName(have.text, want);
}

// Index + 1 of the first entry of that type and name, or 0.
std::size_t FindEntry(LPCWSTR name, LPCWSTR type) {
    if (name == nullptr || type == nullptr) return 0;
    const std::vector<ResEntry>& entries = Entries();
    for (std::size_t i = 0; i < entries.size(); i++)
        if (SameName(entries[i].type, type) && SameName(entries[i].name, name)) return i + 1;
    return 0;
}

const ResEntry* EntryOf(std::size_t handle) {
    if (handle == 0 || handle > Entries().size()) return nullptr;
    return &Entries()[handle - 1];
}

// The handle of the parsed resource, parsing it on first use; null when the
// resource is missing or malformed.
template <typename Item>
void* LoadParsed(std::deque<Loaded<Item>>& cache, std::size_t entry,
                 int (*parse)(const ResEntry*, std::vector<Item>*)) {
    if (entry == 0) return nullptr;
    for (std::size_t i = 0; i < cache.size(); i++)
        if (cache[i].entry == entry) return (void*)(ULONG_PTR)(i + 1);
    Loaded<Item> loaded = {entry, {}};
    if (!parse(EntryOf(entry), &loaded.items)) return nullptr;
    cache.push_back(loaded);
    return (void*)(ULONG_PTR)cache.size();
}

template <typename Item>
const std::vector<Item>* ParsedItems(const std::deque<Loaded<Item>>& cache, std::size_t handle) {
    if (handle == 0 || handle > cache.size()) return nullptr;
    return &cache[handle - 1].items;
}

} // namespace

int ResourceRegisterImage(const void* data, std::size_t size) {
    const unsigned char* image = (const unsigned char*)data;
    std::size_t at = 0;
    while (at < size) {
        ResEntry entry;
        std::size_t next = ParseRecord(image, size, at, &entry);
        if (next == 0) return 0;
        if (entry.type.ordinal != 0) Entries().push_back(entry);
        at = next;
    }
    return 1;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    return (HRSRC)(ULONG_PTR)FindEntry(name, type);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    const ResEntry* entry = EntryOf((std::size_t)(ULONG_PTR)resource);
    if (entry == nullptr) return nullptr;
    if (entry->type.ordinal == (int)(ULONG_PTR)RT_DIALOG && entry->name.ordinal >= 0)
        CoreNoteDialogTemplate(entry->data, entry->name.ordinal, entry->size);
    return (HGLOBAL)entry->data;
}

LPVOID LockResource(HGLOBAL data) {
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    const ResEntry* entry = EntryOf((std::size_t)(ULONG_PTR)resource);
    return entry == nullptr ? 0 : entry->size;
}

// A string table block holds strings 16 x (block - 1) to 16 x block - 1,
// each as a WORD count of UTF-16 units followed by those units (no NUL);
// an absent string has count 0.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) return 0;
    buffer[0] = 0;
    if (id > 0xFFFF) return 0;
    const ResEntry* entry = EntryOf(FindEntry(MAKEINTRESOURCEW(id / 16 + 1), RT_STRING));
    if (entry == nullptr) return 0;
    Reader r = {entry->data, entry->size, 0};
    WORD count = 0;
    for (UINT i = 0; i <= id % 16; i++) {
        if (i > 0) r.pos += 2 * (std::size_t)count;
        if (!ReadWord(&r, &count)) return 0;
    }
    if (count > (entry->size - r.pos) / 2) return 0;
    int copied = count < bufferMax - 1 ? count : bufferMax - 1;
    for (int i = 0; i < copied; i++) {
        WORD c = 0;
        ReadWord(&r, &c);
        buffer[i] = (WCHAR)c;
    }
    buffer[copied] = 0;
    return copied;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return (HICON)(ULONG_PTR)FindEntry(name, RT_GROUP_ICON);
}

int ResourceIconId(HICON icon) {
    const ResEntry* entry = EntryOf((std::size_t)(ULONG_PTR)icon);
    if (entry == nullptr || entry->type.ordinal != (int)(ULONG_PTR)RT_GROUP_ICON) return 0;
    return entry->name.ordinal > 0 ? entry->name.ordinal : 0;
}

namespace {

// The standard menu template: a header of two WORDs (version 0, offset of
// the items after the header), then the items in order:
//
// | item      | WORDs                  | then                         |
// |-----------|------------------------|------------------------------|
// | drop-down | flags (MF_POPUP set)   | text, then its own items     |
// | command   | flags, command number  | text                         |
//
// Texts are NUL-terminated UTF-16; MF_END marks the last item of a level.
constexpr WORD kMenuPopup = 0x0010;
constexpr WORD kMenuEnd = 0x0080;
constexpr int kMenuMaxDepth = 8;

// Reads the items of one drop-down's level into menu; 1, or 0 if malformed.
int ReadMenuItems(Reader* r, ViewMenu* menu, int depth) {
    if (depth > kMenuMaxDepth) return 0;
    for (;;) {
        WORD flags, command = 0;
        ViewMenuItem item;
        if (!ReadWord(r, &flags)) return 0;
        if (!(flags & kMenuPopup) && !ReadWord(r, &command)) return 0;
        if (!ReadText(r, &item.text)) return 0;
        item.command = command;
        menu->items.push_back(item);
        if ((flags & kMenuPopup) && !ReadMenuItems(r, menu, depth + 1)) return 0;
        if (flags & kMenuEnd) return 1;
    }
}

int ParseMenuBar(const ResEntry* entry, std::vector<ViewMenu>* out) {
    Reader r = {entry->data, entry->size, 0};
    WORD version, offset;
    if (!ReadWord(&r, &version) || !ReadWord(&r, &offset) || version != 0) return 0;
    r.pos += offset;
    for (;;) {
        WORD flags;
        ViewMenu menu;
        if (!ReadWord(&r, &flags)) return 0;
        if (!(flags & kMenuPopup)) return 0; // a command straight on the bar
        if (!ReadText(&r, &menu.title) || !ReadMenuItems(&r, &menu, 1)) return 0;
        out->push_back(menu);
        if (flags & kMenuEnd) return 1;
    }
}

} // namespace

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    return (HMENU)LoadParsed(Menus(), FindEntry(name, RT_MENU), ParseMenuBar);
}

const std::vector<ViewMenu>* ResourceMenuBar(HMENU menu) {
    return ParsedItems(Menus(), (std::size_t)(ULONG_PTR)menu);
}

namespace {

// An accelerator table: 8-byte entries, the last with 0x80 in its flags.
//
// | offset | size | field                              |
// |--------|------|------------------------------------|
// | 0      | 2    | flags (FVIRTKEY, FSHIFT, FCONTROL) |
// | 2      | 2    | key: virtual key or character      |
// | 4      | 2    | command                            |
// | 6      | 2    | padding                            |
constexpr WORD kAccelLast = 0x0080;

int ParseAccelerators(const ResEntry* entry, std::vector<ResourceAccel>* out) {
    Reader r = {entry->data, entry->size, 0};
    for (;;) {
        WORD flags, key, command, padding;
        if (!ReadWord(&r, &flags) || !ReadWord(&r, &key) || !ReadWord(&r, &command) ||
            !ReadWord(&r, &padding))
            return 0;
        out->push_back({(WORD)(flags & ~kAccelLast), key, command});
        if (flags & kAccelLast) return 1;
    }
}

} // namespace

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    return (HACCEL)LoadParsed(AccelTables(), FindEntry(name, RT_ACCELERATOR), ParseAccelerators);
}

const std::vector<ResourceAccel>* ResourceAccelerators(HACCEL table) {
    return ParsedItems(AccelTables(), (std::size_t)(ULONG_PTR)table);
}
