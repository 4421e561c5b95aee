// GDI objects: brushes, fonts, device contexts and device caps; and the
// painting calls (InvalidateRect, BeginPaint, EndPaint).
//
// Promises: handles are small numbers from one table (so a brush survives a
// trip through an int); a font keeps the LOGFONTW it was made from; stock
// objects are never deleted (DeleteObject on them succeeds and does
// nothing); GetDeviceCaps gives 96 pixels per inch and the screen size.
// Nothing is drawn: the display draws the core's state.
#include "window/core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

enum GdiKind { GDI_BRUSH = 1, GDI_FONT, GDI_DC };

// One record serves all three kinds, and kind decides which fields count: colour only for a brush
// with hasColour set, font only for a font, window only for a device context.
struct GdiObject {
    int kind;
    int stock;
    int hasColour;
    COLORREF colour;
    LOGFONTW font;
    HWND window; // device contexts
};

std::map<uintptr_t, GdiObject> objects;
// Numbers only go up and a deleted object's number is not handed out again, so a stale handle
// finds nothing instead of a newer object.
uintptr_t nextObject = 0x100; // below are the stock objects, by index + 1
int stockMade;

constexpr int kPixelsPerInch = 96;

HGDIOBJ Enter(uintptr_t handle, const GdiObject& object) {
    objects[handle] = object;
    return reinterpret_cast<HGDIOBJ>(handle);
}

HGDIOBJ NewObject(const GdiObject& object) {
    return Enter(nextObject++, object);
}

// A handle of another kind counts as not found, and so does null, since stock numbers start at 1.
// The pointer leads into the table and holds until that entry is erased.
GdiObject* FindObject(const void* handle, int kind) {
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it != objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

void MakeStockBrush(int index, int hasColour, COLORREF colour) {
    GdiObject brush = {GDI_BRUSH, 1, hasColour, colour, {}, nullptr};
    // The + 1 keeps index 0, WHITE_BRUSH, from becoming a null handle.
    Enter(static_cast<uintptr_t>(index) + 1, brush);
}

void MakeStockObjects() {
    if (stockMade) return;
    stockMade = 1;
    MakeStockBrush(WHITE_BRUSH, 1, RGB(255, 255, 255));
    MakeStockBrush(LTGRAY_BRUSH, 1, RGB(192, 192, 192));
    MakeStockBrush(GRAY_BRUSH, 1, RGB(128, 128, 128));
    MakeStockBrush(3, 1, RGB(64, 64, 64)); // dark grey
    MakeStockBrush(BLACK_BRUSH, 1, RGB(0, 0, 0));
    // It is a valid brush without a colour, so CoreBrushColour gives 0 for it.
    MakeStockBrush(NULL_BRUSH, 0, 0);
    GdiObject font = {GDI_FONT, 1, 0, 0, {}, nullptr};
    Enter(SYSTEM_FONT + 1, font);
}

} // namespace

HBRUSH CreateSolidBrush(COLORREF colour) {
    // Only the three colour bytes are kept: 0x02FFFFFF is stored as 0x00FFFFFF.
    GdiObject brush = {GDI_BRUSH, 0, 1, colour & 0x00FFFFFFu, {}, nullptr};
    return static_cast<HBRUSH>(NewObject(brush));
}

HGDIOBJ GetStockObject(int index) {
    MakeStockObjects();
    auto it = objects.find(static_cast<uintptr_t>(index) + 1);
    return it != objects.end() ? reinterpret_cast<HGDIOBJ>(it->first) : nullptr;
}

BOOL DeleteObject(HGDIOBJ handle) {
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    // Device contexts leave the table through ReleaseDC only.
    if (it == objects.end() || it->second.kind == GDI_DC) return FALSE;
    if (!it->second.stock) objects.erase(it);
    return TRUE;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (font == nullptr) return nullptr;
    GdiObject object = {GDI_FONT, 0, 0, 0, *font, nullptr};
    // The caller's face name may fill the whole array, so the last character is forced to be the
    // terminator.
    object.font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(NewObject(object));
}

HFONT CoreCreateDialogFont(int points, const std::u16string& face) {
    LOGFONTW font = {};
    // A negative lfHeight asks for a character height instead of a cell height. 9 points give 9 *
    // 96 / 72 = 12, stored as -12; 8 points give 10.67, rounded to -11.
    font.lfHeight = -static_cast<LONG>(std::lround(points * kPixelsPerInch / 72.0));
    // A longer name is cut; the zeroed record supplies the terminator.
    size_t count = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
    std::memcpy(font.lfFaceName, face.data(), count * sizeof(WCHAR));
    return CreateFontIndirectW(&font);
}

int CoreFontInfo(HFONT font, LOGFONTW* out) {
    GdiObject* object = FindObject(font, GDI_FONT);
    // The stock font has only an empty LOGFONTW, so it is reported as having none and out stays
    // untouched.
    if (object == nullptr || object->stock) return 0;
    *out = object->font;
    return 1;
}

int CoreBrushColour(HBRUSH brush, COLORREF* out) {
    GdiObject* object = FindObject(brush, GDI_BRUSH);
    if (object == nullptr || !object->hasColour) return 0;
    *out = object->colour;
    return 1;
}

HDC GetDC(HWND window) {
    if (window != nullptr && !IsWindow(window)) return nullptr;
    // Each call adds an entry that stays until ReleaseDC, so every GetDC needs its partner.
    GdiObject dc = {GDI_DC, 0, 0, 0, {}, window};
    return static_cast<HDC>(NewObject(dc));
}

int ReleaseDC(HWND window, HDC dc) {
    // Only dc is looked up, so a context can still be released after its window was destroyed, as
    // may happen in CoreAskDialogColour.
    if (FindObject(dc, GDI_DC) == nullptr) return 0;
    objects.erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}

int GetDeviceCaps(HDC dc, int index) {
    if (FindObject(dc, GDI_DC) == nullptr) return 0;
    int width = 0, height = 0;
    DisplayActive()->screenSize(DisplayActive(), &width, &height);
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kPixelsPerInch;
    case HORZRES:
        return width;
    case VERTRES:
        return height;
    default:
        return 0;
    }
}

// rect and erase are ignored: the whole window is marked, or the whole screen for a null window.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (window == nullptr) {
        CoreInvalidateScreen();
        return TRUE;
    }
    if (!IsWindow(window)) return FALSE;
    CoreNotePaint(window);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || paint == nullptr) return nullptr;
    // Cleared at the start, so a mark made while the window paints is not wiped by EndPaint.
    w->needsPaint = 0;
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = GetDC(window);
    // No smaller dirty area is tracked, so the program is told to paint its whole client area.
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}
