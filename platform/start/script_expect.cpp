// The expect commands' checks (see script_expect.h).
#include "script_expect.h"

namespace {

// A control that cannot be read fails even when the expected text is empty, and the sight's reason
// then stands where the quoted text would.
std::string ExpectField(const ScriptCommand& command, const ScriptSight& sight) {
    std::string text, why;
    std::string what = "field " + std::to_string(command.number) + ": expected " +
                       ScriptQuote(command.text) + ", found ";
    if (!sight.controlText(command.number, &text, &why)) return what + why;
    return text == command.text ? "" : what + ScriptQuote(text);
}

std::string ExpectForm(const ScriptCommand& command, const ScriptSight& sight) {
    int found = sight.activeTemplate();
    if (found == command.number) return "";
    // Zero means no dialog on both sides: "expect form none" leaves the command's number at 0,
    // which equals activeTemplate's answer when nothing is open.
    auto name = [](int id) { return id ? std::to_string(id) : std::string("none"); };
    return "form: expected " + name(command.number) + ", found " + name(found);
}

// Compares the whole content byte for byte, so line ends count and a script has to spell them as
// \r\n. A missing file fails even when the expected text is empty.
std::string ExpectFile(const ScriptCommand& command, const ScriptSight& sight) {
    std::string bytes;
    std::string what = "file " + command.name + ": expected " + ScriptQuote(command.text) + ", ";
    if (!sight.readFile(command.name, &bytes)) return what + "found no file";
    return bytes == command.text ? "" : what + "found " + ScriptQuote(bytes);
}

// Only absence passes: a file of zero bytes fails too, reported as holding "".
std::string ExpectNoFile(const ScriptCommand& command, const ScriptSight& sight) {
    std::string bytes;
    if (!sight.readFile(command.name, &bytes)) return "";
    return "nofile " + command.name + ": found the file holding " + ScriptQuote(bytes);
}

} // namespace

std::string ScriptExpectFailure(const ScriptCommand& command, const ScriptSight& sight) {
    switch (command.kind) {
    case SCRIPT_EXPECT_FIELD:
        return ExpectField(command, sight);
    case SCRIPT_EXPECT_FORM:
        return ExpectForm(command, sight);
    case SCRIPT_EXPECT_FILE:
        return ExpectFile(command, sight);
    case SCRIPT_EXPECT_NOFILE:
        return ExpectNoFile(command, sight);
    // Empty also means that a check held, so a new expect kind without a case here would pass
    // unchecked.
    default:
        return "";
    }
}
