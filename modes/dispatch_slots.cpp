// Field access for the dock modes' slotted records, and the writable-cell
// check. See dispatch_slots.h.
#include "modes/dispatch_slots.h"

#include "util/textutil.h"

#include <cstring>

void SlotPut(char* record, int offset, int width, const char* text) {
    FitWidth(text, width, record + offset);
}

void SlotPutNumber(char* record, int offset, int width, int value) {
    ZeroPadIntCut(value, width, record + offset);
}

int SlotNumber(const char* record, int offset) {
    int value = 0;
    for (const char* p = record + offset; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
    }
    return value;
}

bool CellTextWritable(const char* text) {
    return std::strpbrk(text, ",\a\"\r\n") == nullptr;
}
