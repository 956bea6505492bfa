// The main window's status line: what is going on, as one of a fixed set of states, each with the
// text the window shows for it. The same state and text drive the progress line of a silent run in
// a terminal. Plain data and functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

enum class StatusKind : uint8_t {
    NoKeyboard,        // no keyboard is present
    NoPermission,      // a matching keyboard node exists, but this user may not open it
    Reading,           // a keyboard is present and its information is being read
    Ready,             // a keyboard with a selected image that may be installed
    AlreadyCurrent,    // the keyboard has this firmware (or a newer one)
    NoLayoutImage,     // the package has no image for the keyboard's layout (or the bin: number)
    OtherHardware,     // the package is not made for this keyboard's hardware
    NoAnswer,          // the keyboard did not answer the information query
    Switching,         // the switch into boot mode is being sent
    WaitingForKeyboard,// waiting for the boot-mode device; value: seconds left
    Writing,           // erasing and writing; value: percent
    Verifying,         // comparing checksums and reading the version record back
    Restarting,        // the keyboard is restarting into its application
    Disconnected,      // the keyboard went away while the update still runs
    Succeeded,         // the update ended well (until the result dialog closes)
    Failed,            // the update failed (until the result dialog closes)
    NotPerformed,      // the update target took no flash commands; nothing was written
};

// One row of the status table.
struct StatusEntry {
    StatusKind kind;
    // The text; "%d" stands for the state's value (percent or seconds). A line break splits it in
    // two lines in the window; the terminal joins them with a blank.
    std::u16string_view text;
    // The phase name of a silent run's terminal line, and whether that line shows a bar.
    std::string_view phase;
    bool bar;
};

// The row of `kind`.
const StatusEntry& StatusEntryOf(StatusKind kind);

// The window's text of a state with its value.
std::u16string StatusText(StatusKind kind, int value = 0);

// True for the states of an update in progress (the window is busy and its strip shows).
bool IsRunStatus(StatusKind kind);
// True for the states in which the keyboard's going away interrupts the run (it is being written or
// checked; a restart or a switch takes it away on purpose).
bool NeedsKeyboard(StatusKind kind);

} // namespace kestrel
