// Reading dialog templates (layout drawn in dlgtemplate.h). Every read is
// checked against the size given, so a cut template is refused, not read
// past its end.
#include "window/dlgtemplate.h"

#include <cstring>

namespace {

struct Reader {
    const BYTE* base;
    size_t size;
    size_t pos;
    int failed;
};

WORD ReadWord(Reader* r) {
    if (r->failed || r->pos + 2 > r->size) {
        r->failed = 1;
        return 0;
    }
    WORD value;
    std::memcpy(&value, r->base + r->pos, 2);
    r->pos += 2;
    return value;
}

DWORD ReadDword(Reader* r) {
    DWORD low = ReadWord(r);
    DWORD high = ReadWord(r);
    return low | (high << 16);
}

int ReadShort(Reader* r) {
    return static_cast<short>(ReadWord(r));
}

std::u16string ReadString(Reader* r) {
    std::u16string text;
    for (WORD c = ReadWord(r); c != 0 && !r->failed; c = ReadWord(r))
        text.push_back(static_cast<char16_t>(c));
    return text;
}

// A name or an ordinal: ordinal gets the number, or 0 for a name.
std::u16string ReadNameOrOrdinal(Reader* r, int* ordinal) {
    *ordinal = 0;
    WORD first = ReadWord(r);
    if (first == 0) return std::u16string();
    if (first == 0xFFFF) {
        *ordinal = ReadWord(r);
        return std::u16string();
    }
    r->pos -= 2;
    return ReadString(r);
}

void AlignDword(Reader* r) {
    r->pos = (r->pos + 3) & ~static_cast<size_t>(3);
}

std::u16string AtomClassName(int atom) {
    switch (atom) {
    case 0x80:
        return u"BUTTON";
    case 0x81:
        return u"EDIT";
    case 0x82:
        return u"STATIC";
    case 0x83:
        return u"LISTBOX";
    case 0x84:
        return u"SCROLLBAR";
    case 0x85:
        return u"COMBOBOX";
    default:
        return std::u16string(); // no such class: the dialog is refused
    }
}

void ReadItemTail(Reader* r, DialogItem* item) {
    int atom = 0;
    item->className = ReadNameOrOrdinal(r, &atom);
    if (atom != 0) item->className = AtomClassName(atom);
    item->title = ReadNameOrOrdinal(r, &item->titleOrdinal);
    WORD extra = ReadWord(r);
    r->pos += extra;
    if (r->pos > r->size) r->failed = 1;
}

void ReadItem(Reader* r, DialogItem* item) {
    AlignDword(r);
    item->style = ReadDword(r);
    item->exStyle = ReadDword(r);
    item->x = ReadShort(r);
    item->y = ReadShort(r);
    item->cx = ReadShort(r);
    item->cy = ReadShort(r);
    item->id = ReadWord(r);
    ReadItemTail(r, item);
}

int ReadHeader(Reader* r, DialogShape* shape) {
    shape->style = ReadDword(r);
    shape->exStyle = ReadDword(r);
    int count = ReadWord(r);
    shape->x = ReadShort(r);
    shape->y = ReadShort(r);
    shape->cx = ReadShort(r);
    shape->cy = ReadShort(r);
    int ordinal = 0;
    ReadNameOrOrdinal(r, &ordinal); // menu: dialogs of this program have none
    ReadNameOrOrdinal(r, &ordinal); // class: always the dialog class here
    shape->title = ReadString(r);
    if ((shape->style & DS_SETFONT) != 0) {
        shape->pointSize = ReadWord(r);
        shape->face = ReadString(r);
    }
    return count;
}

} // namespace

int DialogParseTemplate(const void* data, size_t size, DialogShape* shape) {
    if (data == nullptr) return 0;
    Reader r = {static_cast<const BYTE*>(data), size, 0, 0};
    *shape = DialogShape();
    // An extended template starts with version 1 and signature 0xFFFF; the
    // program's resources hold none, and it is refused rather than misread.
    if (ReadWord(&r) == 1 && ReadWord(&r) == 0xFFFF) return 0;
    r = {static_cast<const BYTE*>(data), size, 0, 0};
    int count = ReadHeader(&r, shape);
    for (int i = 0; i < count && !r.failed; ++i) {
        DialogItem item = {};
        ReadItem(&r, &item);
        shape->items.push_back(item);
    }
    return !r.failed;
}
