// Keeps the computer from sleeping or shutting down while the keyboard is in boot mode: a suspend
// halfway through a flash leaves a keyboard that types nothing. Linux: a logind "block" inhibitor
// for sleep and shutdown, asked for on the system bus; Windows: the execution state
// ES_CONTINUOUS | ES_SYSTEM_REQUIRED. Where neither can be had (no system bus, no logind: a
// container, a minimal system) it says so in one debug line and holds nothing; the caller goes on.
// One implementation file per platform (sys/linux, sys/win32).
#pragma once

#include <memory>
#include <string>

namespace sys {

class CSleepInhibitor {
public:
    // Takes the inhibitor; `who` and `why` are what the system shows for it. May block for the
    // system bus's answer (at most a few seconds). Any thread.
    CSleepInhibitor(const std::string& who, const std::string& why);
    // Drops it. Any thread.
    ~CSleepInhibitor();
    CSleepInhibitor(const CSleepInhibitor&) = delete;
    CSleepInhibitor& operator=(const CSleepInhibitor&) = delete;

    // Whether the system granted it.
    bool Held() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sys
