// The terminal display's input (see terminal_input.h): one handler per state
// that takes the keys (scan prompt, open drop-down, message box, form or main
// window), chosen in that order.
#include "display/terminal_input.h"

#include "display/terminal_scan.h"

#include "winbase.h"
#include "winuser.h"

#include <algorithm>

namespace {

// Turns one key, scan or click into at most one call of the Input functions, or into a change of
// the TermUi passed in, which holds all state kept between calls. The three TermHandle entry
// points first call TermSyncUi, so that the open menu and the box focus fit the view before a
// handler uses them as indexes, and then clear the last remark. The handlers only read the view
// and pass their result straight up: 1 for input queued, 0 for a change of display state or
// nothing. A menuOpen of -1 means that no drop-down is open.
const char* const kCloseFormFirst = "Close the form first (Esc)";

// The toolbar's direct keys F5 to F8, in toolbar order.
int ToolbarCommandOf(const ScreenView* view, int function) {
    // F5 gives index 0 and F8 index 3. F1 gives -4 and falls out below, as does a key past the
    // last button; the 0 returned tells FunctionKey that there is no command.
    int index = function - 5;
    if (index < 0 || index >= (int)view->bands.buttons.size()) return 0;
    return view->bands.buttons[(size_t)index].command;
}

int SendCommand(TermUi* ui, int command) {
    if (InputCommand(command)) return 1;
    ui->note = kCloseFormFirst;
    return 0;
}

// --- scan prompt -----------------------------------------------------------

int SendScanText(TermUi* ui, const ScreenView* view, const std::u16string& text) {
    if (text.empty()) return 0;
    // Not handled blind: what the scan does could not be seen.
    if (ui->tooSmall) {
        TermScanRefusedUnseen(ui, text);
        if (DisplayScanRefused(text, REFUSED_SCAN_TOO_SMALL)) TermScanRefusalHeard(ui);
        return 0;
    }
    // The barcode travels in the code page, as a label's bytes would.
    char data[1024];
    int length = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)text.c_str(), (int)text.size(), data,
                                     (int)sizeof data, nullptr, nullptr);
    if (length <= 0) {
        ui->note = "Scan too long: not sent";
        return 0;
    }
    if (InputScanTrigger(data, length)) {
        TermScanSent(ui, text, view);
        return 1;
    }
    ui->note = "No scanner: scan not sent";
    return 0;
}

int SendScan(TermUi* ui, const ScreenView* view) {
    // Copied before the prompt is cleared, because SendScanText takes its text by reference. The
    // prompt closes even when the scan is then refused.
    std::u16string text = ui->promptText;
    ui->promptOpen = 0;
    ui->promptText.clear();
    return SendScanText(ui, view, text);
}

int PromptKey(TermUi* ui, const ScreenView* view, TermKey key) {
    if (key.kind == TK_ENTER) return SendScan(ui, view);
    if (key.kind == TK_ESCAPE || (key.kind == TK_FUNCTION && key.value == 2)) {
        ui->promptOpen = 0;
        ui->promptText.clear();
    } else if (key.kind == TK_BACKSPACE && !ui->promptText.empty()) {
        ui->promptText.pop_back();
    } else if (key.kind == TK_CHAR && key.value >= 32 && key.value < 0xFFFF &&
               ui->promptText.size() < 1000) {
        // The upper bound above keeps the value within one UTF-16 unit, so the cast loses nothing
        // and Backspace removes a whole typed character.
        ui->promptText.push_back((char16_t)key.value);
    }
    return 0;
}

// --- menu ------------------------------------------------------------------

void OpenMenu(TermUi* ui, const ScreenView* view, int index) {
    // With no menus menuOpen stays as it is, so that MenuKey is not entered for an empty menu bar.
    if (view->bands.menus.empty()) return;
    ui->menuOpen = index;
    ui->menuItem = 0;
}

// The letter that picks a menu text: the one after a single "&", else its
// first letter; in capitals, 0 when it has none.
int MnemonicOf(const std::u16string& text) {
    // A doubled "&" stands for the character itself and is skipped in pairs. "Save && E&xit" gives
    // 'X'; "R&&D" has no single "&" and gives its first letter, 'R'.
    size_t at = text.find(u'&');
    while (at != std::u16string::npos && at + 1 < text.size() && text[at + 1] == u'&')
        at = text.find(u'&', at + 2);
    size_t first = text.find_first_not_of(u' ');
    size_t index = at != std::u16string::npos && at + 1 < text.size() ? at + 1 : first;
    if (index == std::u16string::npos) return 0;
    int letter = text[index];
    return letter >= 'a' && letter <= 'z' ? letter - 32 : letter;
}

// A letter in the menu chooses the open drop-down's item that it picks, or
// else opens the drop-down that it picks.
int MenuLetter(TermUi* ui, const ScreenView* view, int letter) {
    // Capitals, to match what MnemonicOf returns: 'x' (120) becomes 'X' (88). Digits and other
    // characters are compared as they are.
    if (letter >= 'a' && letter <= 'z') letter -= 32;
    const ViewMenu& menu = view->bands.menus[(size_t)ui->menuOpen];
    // Items come before titles, so a letter that both use goes to the item; among items with the
    // same letter the first wins.
    for (const ViewMenuItem& item : menu.items) {
        if (MnemonicOf(item.text) != letter) continue;
        ui->menuOpen = -1;
        return SendCommand(ui, item.command);
    }
    for (size_t i = 0; i < view->bands.menus.size(); ++i) {
        if (MnemonicOf(view->bands.menus[i].title) != letter) continue;
        OpenMenu(ui, view, (int)i);
        return 0;
    }
    ui->note = "No menu item for that key";
    return 0;
}

// Needs menuOpen at 0 or above and at least one menu, or the remainders below would divide by
// zero. TermSyncUi ensures this by closing the menu when its index is past the end.
int MenuKey(TermUi* ui, const ScreenView* view, TermKey key) {
    int menus = (int)view->bands.menus.size();
    if (ui->menuOpen >= menus) ui->menuOpen = 0;
    // Refers into the view, not the ui, so Enter can still read the chosen item after menuOpen is
    // set to -1.
    const ViewMenu& menu = view->bands.menus[(size_t)ui->menuOpen];
    int items = (int)menu.items.size();
    switch (key.kind) {
    case TK_LEFT:
        // Adding menus - 1 steps back without going negative: of 4 menus, index 0 gives 3 % 4 = 3,
        // the last.
        OpenMenu(ui, view, (ui->menuOpen + menus - 1) % menus);
        break;
    case TK_RIGHT:
        OpenMenu(ui, view, (ui->menuOpen + 1) % menus);
        break;
    case TK_UP:
        // A drop-down may be empty, and a remainder by 0 must not be taken.
        if (items) ui->menuItem = (ui->menuItem + items - 1) % items;
        break;
    case TK_DOWN:
        if (items) ui->menuItem = (ui->menuItem + 1) % items;
        break;
    case TK_ESCAPE:
        ui->menuOpen = -1;
        break;
    case TK_FUNCTION:
        if (key.value == 10) ui->menuOpen = -1;
        break;
    case TK_CHAR:
        return MenuLetter(ui, view, key.value);
    case TK_ENTER:
        ui->menuOpen = -1;
        // Checked again because TermSyncUi does not limit menuItem, and the drop-down may have
        // fewer items than when the highlight was moved.
        if (ui->menuItem >= 0 && ui->menuItem < items)
            return SendCommand(ui, menu.items[(size_t)ui->menuItem].command);
        break;
    default:
        break;
    }
    return 0;
}

// --- message box -----------------------------------------------------------

int BoxButtonByLetter(const ScreenView* view, int letter) {
    if (letter >= 'a' && letter <= 'z') letter -= 32;
    for (int id : view->box.buttons) {
        // Only the label's first character counts, compared as a capital; with two alike, the
        // first button in the box's order is taken.
        const WCHAR* label = ViewButtonLabel(id);
        if (label && label[0] == letter) return id;
    }
    return 0;
}

void MoveBoxFocus(TermUi* ui, const ScreenView* view, int step) {
    const std::vector<int>& buttons = view->box.buttons;
    if (buttons.empty()) return;
    auto at = std::find(buttons.begin(), buttons.end(), ui->boxFocus);
    // A focus that is not among the buttons counts as the first, so a step of 1 then lands on the
    // second.
    int index = at == buttons.end() ? 0 : (int)(at - buttons.begin());
    int count = (int)buttons.size();
    // Adding count keeps a step back from going negative: of 3 buttons, index 0 with step -1 gives
    // 2.
    ui->boxFocus = buttons[(size_t)((index + step + count) % count)];
}

int ChooseBoxButton(TermUi* ui, int id) {
    // 0 is BoxButtonByLetter's "no such button"; the key is then dropped.
    if (!id) return 0;
    // Forgetting the window makes the next TermSyncUi treat any box in the view as new and start
    // it on its default button, even if it has the same window value.
    ui->boxWindow = nullptr;
    return InputBoxButton(id);
}

int BoxKey(TermUi* ui, const ScreenView* view, TermKey key) {
    const std::vector<int>& buttons = view->box.buttons;
    auto has = [&](int id) {
        return std::find(buttons.begin(), buttons.end(), id) != buttons.end();
    };
    switch (key.kind) {
    case TK_TAB:
    case TK_RIGHT:
    case TK_DOWN:
        MoveBoxFocus(ui, view, 1);
        return 0;
    case TK_BACKTAB:
    case TK_LEFT:
    case TK_UP:
        MoveBoxFocus(ui, view, -1);
        return 0;
    case TK_ENTER:
        return ChooseBoxButton(ui, ui->boxFocus);
    case TK_FUNCTION: // F4, the close button of the window in front, as Escape
        if (key.value != 4) return 0;
        [[fallthrough]];
    case TK_ESCAPE:
        if (has(IDCANCEL)) return ChooseBoxButton(ui, IDCANCEL);
        // A lone button is the only possible answer, so Escape may give it. A box with several
        // buttons and no Cancel ignores Escape, as it would have to guess.
        if (buttons.size() == 1) return ChooseBoxButton(ui, buttons[0]);
        return 0;
    case TK_CHAR:
        if (key.value == ' ') return ChooseBoxButton(ui, ui->boxFocus);
        return ChooseBoxButton(ui, BoxButtonByLetter(view, key.value));
    default:
        return 0;
    }
}

// --- form and main window ---------------------------------------------------

int VirtualKeyOf(int kind) {
    // Tab and Backtab share a virtual key; WindowKey tells them apart by InputKey's second
    // argument. Kinds without a virtual key give 0 and are dropped there.
    switch (kind) {
    case TK_TAB:
    case TK_BACKTAB:
        return VK_TAB;
    case TK_ENTER:
        return VK_RETURN;
    case TK_ESCAPE:
        return VK_ESCAPE;
    case TK_BACKSPACE:
        return VK_BACK;
    case TK_DELETE:
        return VK_DELETE;
    case TK_LEFT:
        return VK_LEFT;
    case TK_RIGHT:
        return VK_RIGHT;
    case TK_UP:
        return VK_UP;
    case TK_DOWN:
        return VK_DOWN;
    case TK_HOME:
        return VK_HOME;
    case TK_END:
        return VK_END;
    default:
        return 0;
    }
}

// The journal overlay opens over what is in front now; its lines are read
// before it is drawn.
void OpenJournal(TermUi* ui, const ScreenView* view) {
    ui->journalOpen = 1;
    ui->journalLoad = 1;
    // The box and form in front are remembered so that TermSyncUi can close the journal as soon as
    // either differs.
    ui->journalBox = view->box.window;
    ui->journalDialog = view->activeDialog;
}

// While the journal shows, only the keys that close it count, and F2.
int JournalKey(TermUi* ui, TermKey key) {
    if (key.kind == TK_ESCAPE || key.kind == TK_ENTER ||
        (key.kind == TK_FUNCTION && key.value == 3))
        ui->journalOpen = 0;
    else
        ui->note = "Esc closes the journal first";
    return 0;
}

int FunctionKey(TermUi* ui, const ScreenView* view, int function) {
    if (function == 3) {
        OpenJournal(ui, view);
        return 0;
    }
    if (function == 2) {
        ui->promptOpen = 1;
        ui->promptText.clear();
        return 0;
    }
    // Taken before the toolbar lookup, so F10 opens the menu even when there is a sixth button,
    // which would be index 5.
    if (function == 10) {
        OpenMenu(ui, view, 0);
        return 0;
    }
    if (function == 4) return InputCaptionClose();
    int command = ToolbarCommandOf(view, function);
    return command ? SendCommand(ui, command) : 0;
}

// Whether the field with the focus is an edit control that takes no typing.
bool FocusedFieldReadOnly(const ScreenView* view) {
    for (const ViewWindow& w : view->windows)
        if (w.window == view->focus) return w.kind == VIEW_EDIT && (w.style & ES_READONLY);
    return false;
}

// The text of the field with the focus (an edit control), for a typed entry's
// report; empty when the focus is elsewhere.
std::u16string FocusedFieldText(const ScreenView* view) {
    for (const ViewWindow& w : view->windows)
        if (w.window == view->focus && w.kind == VIEW_EDIT) return w.text;
    return u"";
}

int WindowKey(TermUi* ui, const ScreenView* view, TermKey key) {
    int entry = key.kind == TK_ENTER || key.kind == TK_TAB || key.kind == TK_BACKTAB;
    ui->typedText = entry ? FocusedFieldText(view) : u"";
    if (key.kind == TK_FUNCTION) return FunctionKey(ui, view, key.value);
    // A key the field refuses is not lost without a sign: a short bell.
    bool edits = key.kind == TK_CHAR || key.kind == TK_BACKSPACE || key.kind == TK_DELETE;
    if (edits && FocusedFieldReadOnly(view) && !ui->signalBells) ui->signalBells = 1;
    if (key.kind == TK_CHAR) {
        // Characters outside the 16-bit range have no place in the code page.
        if (key.value > 0xFFFF) {
            ui->note = "Character not available";
            return 0;
        }
        return InputChar((WCHAR)key.value);
    }
    int vk = VirtualKeyOf(key.kind);
    return vk ? InputKey(vk, key.kind == TK_BACKTAB) : 0;
}

} // namespace

void TermSyncUi(TermUi* ui, const ScreenView* view) {
    // Only a change of window resets the focus, so a focus moved with the arrows survives the
    // syncs made for the same box.
    if (view->box.window != ui->boxWindow) {
        ui->boxWindow = view->box.window;
        ui->boxFocus = view->box.defaultButton;
        // TermHandleKey asks for an open menu before a box, so a menu left open would take the
        // keys meant for the new box.
        if (ui->boxWindow) ui->menuOpen = -1;
    }
    if (ui->menuOpen >= (int)view->bands.menus.size()) ui->menuOpen = -1;
    // A new box or form came up behind the journal: it is shown instead.
    if (ui->journalOpen &&
        (view->box.window != ui->journalBox || view->activeDialog != ui->journalDialog))
        ui->journalOpen = 0;
}

int TermHandleKey(TermUi* ui, const ScreenView* view, TermKey key) {
    TermSyncUi(ui, view);
    ui->note.clear();
    // The key that answers a box leaves the outcome the box was about to be
    // reported once it has closed (the refusal's signal comes before its box).
    if (!view->box.window) ui->scanShown = 0;
    if (ui->promptOpen) return PromptKey(ui, view, key);
    if (key.kind == TK_FUNCTION && key.value == 2) return FunctionKey(ui, view, 2);
    if (ui->journalOpen) return JournalKey(ui, key);
    if (ui->menuOpen >= 0) return MenuKey(ui, view, key);
    if (view->box.window) return BoxKey(ui, view, key);
    return WindowKey(ui, view, key);
}

int TermHandleScan(TermUi* ui, const ScreenView* view, const std::u16string& text) {
    TermSyncUi(ui, view);
    ui->note.clear();
    ui->scanShown = 0;
    // A read closes the scan prompt, so that its outcome shows in its place.
    ui->promptOpen = 0;
    ui->promptText.clear();
    return SendScanText(ui, view, text);
}

static int ClickBands(TermUi* ui, const ScreenView* view, const TermHit* hit) {
    if (hit->kind == HIT_MENU_TITLE) {
        if (ui->menuOpen == hit->value)
            ui->menuOpen = -1;
        else
            OpenMenu(ui, view, hit->value);
        return 0;
    }
    // Not held back by the check below: SendCommand leaves the decision to InputCommand and sets
    // the same remark when refused.
    if (hit->kind == HIT_TOOL) return SendCommand(ui, hit->value);
    // The bands' adornments belong to the main window, which a form disables.
    if (view->activeDialog || view->box.window) {
        ui->note = kCloseFormFirst;
        return 0;
    }
    // TermHandleClick passes four kinds here, so what is left at this point is one of the two
    // adornments.
    return hit->kind == HIT_ADORN_CLOSE ? InputCaptionClose() : InputCaptionOk();
}

int TermHandleClick(TermUi* ui, const ScreenView* view, const TermFrame* frame, int row, int col) {
    TermSyncUi(ui, view);
    ui->note.clear();
    ui->scanShown = 0;
    // Tested after TermSyncUi, so if a new box has just replaced the journal, the click goes to
    // what is shown now.
    if (ui->journalOpen) { // a click anywhere closes the journal, and only that
        ui->journalOpen = 0;
        return 0;
    }
    const TermHit* hit = TermHitAt(frame, row, col);
    int menuWasOpen = ui->menuOpen >= 0;
    if (hit && hit->kind == HIT_MENU_ITEM) {
        ui->menuOpen = -1;
        return SendCommand(ui, hit->value);
    }
    // With a drop-down open, a click elsewhere only closes it and does not also work the control
    // or button it falls on. Titles are let through because ClickBands switches or closes the menu
    // itself.
    if (menuWasOpen && (!hit || hit->kind != HIT_MENU_TITLE)) {
        ui->menuOpen = -1;
        return 0;
    }
    if (!hit) return 0;
    switch (hit->kind) {
    case HIT_MENU_TITLE:
    case HIT_TOOL:
    case HIT_ADORN_CLOSE:
    case HIT_ADORN_OK:
        return ClickBands(ui, view, hit);
    case HIT_CAPTION_OK:
        return InputCaptionOk();
    case HIT_CAPTION_CLOSE:
        return InputCaptionClose();
    case HIT_CONTROL:
        return InputFocus(hit->value);
    case HIT_BOX_BUTTON:
        return ChooseBoxButton(ui, hit->value);
    case HIT_SCAN_KEY:
        // Unlike the F2 key, a click here with the prompt already open does not close it but
        // empties its text.
        return FunctionKey(ui, view, 2);
    case HIT_MENU_KEY:
        // Reached only with no drop-down open, since the click would otherwise have been used up
        // above; clicking here twice thus opens the menu and closes it.
        return FunctionKey(ui, view, 10);
    default:
        return 0;
    }
}
