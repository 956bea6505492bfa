// The status table: every state of the main window's status line with its text.
#include "update/StatusLine.h"

#include <array>
#include <string>

namespace kestrel {

namespace {

// In the order of StatusKind.
constexpr std::array<StatusEntry, 17> kStatusTable = {{
    {StatusKind::NoKeyboard, u"Plug in your keyboard.", "no keyboard", false},
    {StatusKind::NoPermission,
     u"The keyboard was found, but this user may not open it.\nSee the README: udev rule.", "no permission", false},
    {StatusKind::Reading, u"Reading the keyboard's firmware information\u2026", "reading", false},
    {StatusKind::Ready, u"Ready to update.", "ready", false},
    {StatusKind::AlreadyCurrent, u"This keyboard already has this firmware.", "up to date", false},
    {StatusKind::NoLayoutImage, u"This update has no firmware for this keyboard's layout.", "no image", false},
    {StatusKind::OtherHardware, u"This update is not made for this keyboard.", "other keyboard", false},
    {StatusKind::NoAnswer, u"The keyboard does not answer. Plug it in again.", "no answer", false},
    {StatusKind::Switching, u"Switching the keyboard to update mode\u2026", "switching", true},
    {StatusKind::WaitingForKeyboard, u"Waiting for the keyboard\u2026 (%d s)", "waiting", true},
    {StatusKind::Writing, u"Updating firmware \u2013 do not unplug the keyboard. %d %", "writing", true},
    {StatusKind::Verifying, u"Verifying the firmware\u2026", "verifying", true},
    {StatusKind::Restarting, u"Restarting the keyboard\u2026", "restarting", true},
    {StatusKind::Disconnected, u"Keyboard disconnected \u2013 plug it back in to continue.", "disconnected", true},
    {StatusKind::Succeeded, u"The firmware has been updated.", "done", true},
    {StatusKind::Failed, u"The update failed.", "failed", true},
    {StatusKind::NotPerformed, u"No update was performed.", "not performed", false},
}};

// Checked at compile time: each row's kind must equal its index and the row count must equal
// NotPerformed's value plus one, so a state added, removed or reordered without its row stops the
// build instead of making StatusEntryOf return another state's row.
constexpr bool TableInKindOrder() {
    for (size_t i = 0; i < kStatusTable.size(); ++i) {
        if (static_cast<size_t>(kStatusTable[i].kind) != i) {
            return false;
        }
    }
    return kStatusTable.size() == static_cast<size_t>(StatusKind::NotPerformed) + 1;
}
static_assert(TableInKindOrder(), "one row per state, in the order of StatusKind");

} // namespace

// Indexes the table directly by the enum's value; the static_assert above is what ties index i to
// the row of state i.
const StatusEntry& StatusEntryOf(StatusKind kind) {
    return kStatusTable[static_cast<size_t>(kind)];
}

std::u16string StatusText(StatusKind kind, int value) {
    const std::u16string_view text = StatusEntryOf(kind).text;
    // Only the first "%d" is replaced; a text without one comes back unchanged and `value` is
    // ignored.
    const size_t at = text.find(u"%d");
    if (at == std::u16string_view::npos) {
        return std::u16string(text);
    }
    std::u16string number;
    // std::to_string gives ASCII digits and a minus sign, so widening each char one to one is
    // exact; for WaitingForKeyboard with 12 the result is "Waiting for the keyboard… (12 s)".
    for (const char c : std::to_string(value)) {
        number.push_back(static_cast<char16_t>(c));
    }
    return std::u16string(text.substr(0, at)) + number + std::u16string(text.substr(at + 2));
}

// The six states from Switching through Disconnected; Succeeded and Failed are not among them,
// although their table rows show a bar in the terminal.
bool IsRunStatus(StatusKind kind) {
    switch (kind) {
    case StatusKind::Switching:
    case StatusKind::WaitingForKeyboard:
    case StatusKind::Writing:
    case StatusKind::Verifying:
    case StatusKind::Restarting:
    case StatusKind::Disconnected:
        return true;
    default:
        return false;
    }
}

// Of the run states only these two; for WaitingForKeyboard, Restarting, Disconnected and every
// state outside a run it returns false.
bool NeedsKeyboard(StatusKind kind) { return kind == StatusKind::Writing || kind == StatusKind::Verifying; }

} // namespace kestrel
