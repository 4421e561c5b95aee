// The two routed calls (see script_hooks.h). The template's number is found
// by the address of its resource: the program hands over the template it
// loaded from its own module, and a resource's data stays where it was
// loaded for the module's life.
#include "script_hooks.h"

#include "desktop_dialog.h"

#undef GetLocalTime
#undef DialogBoxIndirectParamW

namespace {

const ScriptDialogWatch* dialogWatch;
bool clockHeld;
SYSTEMTIME heldTime;

struct TemplateSearch {
    const void* wanted;
    int id;
};

BOOL CALLBACK MatchTemplate(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR data) {
    TemplateSearch* search = reinterpret_cast<TemplateSearch*>(data);
    if (!IS_INTRESOURCE(name)) return TRUE;
    HRSRC found = FindResourceW(module, name, type);
    if (found && LockResource(LoadResource(module, found)) == search->wanted) {
        search->id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
        return FALSE;
    }
    return TRUE;
}

// 0 when the template is none of the module's dialog resources.
int TemplateNumber(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate) {
    TemplateSearch search = {dialogTemplate, 0};
    EnumResourceNamesW(instance, RT_DIALOG, MatchTemplate, reinterpret_cast<LONG_PTR>(&search));
    return search.id;
}

} // namespace

void ScriptHooksWatchDialogs(const ScriptDialogWatch* watch) {
    dialogWatch = watch;
}

void ScriptHooksSetClock(const SYSTEMTIME* time) {
    heldTime = *time;
    clockHeld = true;
}

void WINAPI OstraGetLocalTime(LPSYSTEMTIME time) {
    if (clockHeld)
        *time = heldTime;
    else
        GetLocalTime(time);
}

INT_PTR WINAPI OstraDialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                            HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    const ScriptDialogWatch* watch = dialogWatch;
    if (!watch) return DesktopDialogBox(instance, dialogTemplate, owner, dialogProc, initParam);
    int id = TemplateNumber(instance, dialogTemplate);
    watch->starting(id);
    INT_PTR result = DesktopDialogBox(instance, dialogTemplate, owner, dialogProc, initParam);
    watch->ended(id);
    return result;
}
