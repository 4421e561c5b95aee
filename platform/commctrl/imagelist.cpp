// Image lists: a bitmap resource cut into images of one width.
//
// Only what the command bands need: an image list knows its bitmap's size
// and how many images it holds; the displays draw no images. Handles are
// numbers from a table, never reused; destroying frees the record.
#include "commctrl.h"
#include "windows.h"

#include <cstring>
#include <vector>

namespace {

struct ImageList {
    HIMAGELIST handle;
    int width; // of one image
    int height;
    int count;
};

std::vector<ImageList> lists;
uintptr_t nextList = 0x2000;

// The width and height in a bitmap resource's BITMAPINFOHEADER
// (biSize 4 bytes, biWidth 4, biHeight 4, little-endian).
bool BitmapSize(const BYTE* data, DWORD size, int* width, int* height) {
    if (!data || size < 12) return false;
    int32_t w, h;
    std::memcpy(&w, data + 4, 4);
    std::memcpy(&h, data + 8, 4);
    *width = w;
    *height = h < 0 ? -h : h;
    return w > 0 && *height > 0;
}

} // namespace

HIMAGELIST ImageList_LoadImage(HINSTANCE instance, LPCWSTR bitmap, int cx, int grow, COLORREF mask,
                               UINT type, UINT flags) {
    if (type != IMAGE_BITMAP || cx <= 0) return nullptr;
    HRSRC resource = FindResourceW(instance, bitmap, RT_BITMAP);
    if (!resource) return nullptr;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
    int width = 0, height = 0;
    if (!BitmapSize(data, SizeofResource(instance, resource), &width, &height)) return nullptr;
    HIMAGELIST handle = reinterpret_cast<HIMAGELIST>(nextList++);
    lists.push_back({handle, cx, height, width / cx});
    return handle;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    for (size_t i = 0; i < lists.size(); i++) {
        if (lists[i].handle == list) {
            lists.erase(lists.begin() + static_cast<long>(i));
            return TRUE;
        }
    }
    return FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    for (const ImageList& entry : lists) {
        if (entry.handle == list) return entry.count;
    }
    return 0;
}
