// The AP device channel: hidden window, slot opening and closing, device notices, the presence
// timer and the report callback with answer recognition.
#include "device/CUSBDriver.h"

#include "device/DebugLines.h"
#include "device/Messages.h"
#include "device/hid/HidSetup.h"
#include "sys/Process.h"
#include "sys/SupportLog.h"
#include "ui/MessageLoop.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>
#include <thread>

namespace device {

namespace {
// A tiny hidden popup window that serves only as the target for device notices and the presence
// timer.
ui::CreateParams HiddenWindowParams() {
    ui::CreateParams params;
    params.rect = ui::Rect{1, 1, 2, 2};
    params.style = ui::WS_POPUP;
    params.hidden = true;
    return params;
}

// Only the entry with the channel's usage pair supplies the device id used to accept answers.
bool IsChannelUsage(const hid::_DEVICE_STATE& state) {
    return state.usage == kChannelUsage && state.usagePage == kChannelUsagePage;
}

// Keeps the low 16 bits as four hex digits: 0x1234abcd gives "abcd" and 0x1f gives "001f".
std::string Hex4(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

// Support log: one notice of the transport as the channel received it.
void LogNotice(uint32_t slot, const hid::_DEVICE_STATE& state) {
    if (!sys::SupportLogEnabled()) {
        return;
    }
    const bool nothingFound = state.state == 0 && state.dwDeviceID == 0 && state.vendorId == 0 &&
                              state.productId == 0 && state.usage == 0 && state.usagePage == 0;
    const std::string what = state.state == 1   ? "attached"
                             : nothingFound       ? "nothing found"
                             : state.state == 0   ? "detached"
                                                  : "state " + std::to_string(state.state);
    sys::SupportLog("device", std::string(slot == 0 ? "ap" : "iap") + " notice " + what + ": id " +
                                  std::to_string(state.dwDeviceID) + " " + Hex4(state.vendorId) + ":" +
                                  Hex4(state.productId) + " usage " + Hex4(state.usagePage) + ":" +
                                  Hex4(state.usage));
}

} // namespace

// The transport's report callback is static and has no object, so AP reports reach one channel at
// a time through this holder.
CUSBDriver::CurrentChannel CUSBDriver::s_apCurrent;

void CUSBDriver::CurrentChannel::Set(CUSBDriver* channel) {
    std::lock_guard lock(m_lock);
    m_channel = channel;
}

// Clears only if this channel is still the current one, so destroying an older channel doesn't
// unhook a newer one.
void CUSBDriver::CurrentChannel::ClearIf(const CUSBDriver* channel) {
    std::lock_guard lock(m_lock);
    if (m_channel == channel) {
        m_channel = nullptr;
    }
}

// Logs every report, null ones included, before dropping nulls. RecogniseAnswer runs under m_lock,
// so a ClearIf from a destructor waits for a dispatch that is in progress to finish.
void CUSBDriver::CurrentChannel::Dispatch(uint32_t deviceId, const uint8_t* report, uint32_t length,
                                          AnswerRules rules) {
    LogInputReport(deviceId, report, length);
    if (report == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    if (m_channel != nullptr) {
        m_channel->RecogniseAnswer(deviceId, std::span<const uint8_t>(report, length), rules);
    }
}

CUSBDriver::CUSBDriver() {
    Create(HiddenWindowParams());
}

CUSBDriver::~CUSBDriver() {
    s_apCurrent.ClearIf(this);
    // Destroyed here, while the members its messages touch still exist.
    Destroy();
}

// Open only installs the callback. Reports reach this channel's RecogniseAnswer only after it is
// made current.
void CUSBDriver::MakeCurrent() {
    s_apCurrent.Set(this);
}

uint32_t CUSBDriver::Open(uint32_t vendorId, uint32_t productId) {
    return OpenWith(vendorId, productId, &CUSBDriver::ApReportCallback);
}

// Must run on the window's owner thread. If vendor and product are both 0, the previous pair is
// reused. The filter matches one usage pair, and notices come back to this window as
// WM_HID_DEVICE_NOTICE. Returns 1 when HidOpen succeeds and 0 otherwise.
uint32_t CUSBDriver::OpenWith(uint32_t vendorId, uint32_t productId, hid::HidReportCallback callback) {
    assert(std::this_thread::get_id() == OwnerThread());
    const uint32_t slot = m_slot.load();
    // Re-opening a channel that has a device: the new enumeration's notices replace the entries.
    if (m_presence.load() != 0) {
        hid::HidClose(slot);
    }
    if (vendorId == 0 && productId == 0) {
        vendorId = m_vendorId;
        productId = m_productId;
    }
    m_vendorId = vendorId;
    m_productId = productId;

    hid::HidDeviceFilter filter;
    filter.vendorId = vendorId;
    filter.productId = productId;
    filter.pairCount = 1;
    filter.pairs[0] = hid::HidUsagePair{kChannelUsage, kChannelUsagePage};
    hid::HidSetFilter(&filter, slot);
    hid::HidSetCallback(callback, slot);
    return hid::HidOpen(Handle(), WM_HID_DEVICE_NOTICE, slot) != 0 ? 1 : 0;
}

// The timer is killed first, so it can't post after the close. Filter, callback and slot are
// cleared before the device list is emptied. The result is always 1.
uint32_t CUSBDriver::Close() {
    assert(std::this_thread::get_id() == OwnerThread());
    const uint32_t slot = m_slot.load();
    ui::KillTimer(Handle(), TIMER_DEVICE_PRESENCE);
    const hid::HidDeviceFilter none{};
    hid::HidSetFilter(&none, slot);
    hid::HidSetCallback(nullptr, slot);
    hid::HidClose(slot);
    {
        std::lock_guard lock(m_devicesLock);
        m_devices.clear();
    }
    const uint32_t presence = m_presence.load();
    if (presence != 0) {
        PostPresence(presence);
        m_presence = 0;
    }
    return 1;
}

// Returns 0 when no listed entry has the channel's usage pair.
uint16_t CUSBDriver::GetDeviceId() const {
    std::lock_guard lock(m_devicesLock);
    const auto it = std::find_if(m_devices.begin(), m_devices.end(), IsChannelUsage);
    return it == m_devices.end() ? 0 : it->dwDeviceID;
}

bool CUSBDriver::IsOpenRefused() const {
    return !hid::HidPermissionDeniedNodes(m_slot.load()).empty();
}

// Only notices with wParam 1 are handled, and lParam carries the state pointer. Every other
// message goes to the base window.
ui::LRESULT CUSBDriver::WindowProc(ui::UINT msg, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (msg == WM_HID_DEVICE_NOTICE && wParam == 1) {
        const auto* state = reinterpret_cast<const hid::_DEVICE_STATE*>(lParam);
        if (state != nullptr) {
            OnDeviceNotice(*state);
        }
        return 0;
    }
    if (msg == ui::WM_TIMER && wParam == TIMER_DEVICE_PRESENCE) {
        OnPresenceTimer();
        return 0;
    }
    return Window::WindowProc(msg, wParam, lParam);
}

// On an attach, an entry with the same usage pair is overwritten and the timer is left alone. A
// new entry sets presence to 1 and starts the timer, so the owner hears of it after
// kPresenceDelayMs. On a detach, the first listed entry is removed, whichever device left. 0 is
// posted only when the list ends up empty and either a presence was announced or the list was
// already empty. Any state other than 0 or 1 is ignored.
void CUSBDriver::OnDeviceNotice(const hid::_DEVICE_STATE& state) {
    LogNotice(m_slot.load(), state);
    if (state.state == 1) {
        sys::DebugOutput(FormatNoticeLine(true, state));
        std::unique_lock lock(m_devicesLock);
        const auto same = std::find_if(m_devices.begin(), m_devices.end(), [&](const hid::_DEVICE_STATE& d) {
            return d.usage == state.usage && d.usagePage == state.usagePage;
        });
        if (same != m_devices.end()) {
            *same = state; // a second matching device takes the entry's place; no new announcement
            return;
        }
        m_devices.push_back(state);
        // The list lock is released before the presence flag and the timer are touched.
        lock.unlock();
        m_presence = 1;
        ui::SetTimer(Handle(), TIMER_DEVICE_PRESENCE, kPresenceDelayMs);
        return;
    }
    if (state.state != 0) {
        return;
    }
    sys::DebugOutput(FormatNoticeLine(false, state));
    bool emptyNow = false;
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_devicesLock);
        wasEmpty = m_devices.empty();
        if (!wasEmpty) {
            m_devices.erase(m_devices.begin());
        }
        emptyNow = m_devices.empty();
    }
    if (emptyNow && (m_presence.load() != 0 || wasEmpty)) {
        m_presence = 0;
        ui::KillTimer(Handle(), TIMER_DEVICE_PRESENCE);
        PostPresence(0);
    }
}

// The timer is one-shot: it posts the presence once, then kills itself.
void CUSBDriver::OnPresenceTimer() {
    const uint32_t presence = m_presence.load();
    if (presence >= 1) {
        PostPresence(presence);
    }
    ui::KillTimer(Handle(), TIMER_DEVICE_PRESENCE);
}

// With no owner window the value is dropped.
void CUSBDriver::PostPresence(uint32_t value) {
    if (m_owner) {
        ui::Post(m_owner, WM_DEVICE_PRESENCE, 0, static_cast<ui::LPARAM>(value));
    }
}

void CUSBDriver::LogInputReport(uint32_t deviceId, const uint8_t* report, uint32_t length) {
    if (!sys::DebugEnabled()) {
        return;
    }
    sys::DebugOutput(FormatReportHeaderLine(deviceId, report, length));
    // A null report is logged with no bytes.
    const size_t shown = report == nullptr ? 0 : length;
    sys::DebugOutput(FormatReportBytesLine(std::span<const uint8_t>(report, shown)));
}

void CUSBDriver::ApReportCallback(uint32_t deviceId, const uint8_t* report, uint32_t length) {
    s_apCurrent.Dispatch(deviceId, report, length, AnswerRules::ApChannel);
}

// An answer counts only if it comes from the listed device and IsAnswerTo accepts it against the
// pending exchange under m_exchangeLock. It then replaces the exchange and sets the event that the
// waiting sender blocks on.
void CUSBDriver::RecogniseAnswer(uint32_t deviceId, std::span<const uint8_t> inputReport, AnswerRules rules) {
    // With no device listed the id is 0, which no attached device has: drop everything then.
    const uint16_t current = GetDeviceId();
    if (current == 0 || deviceId != current) {
        return;
    }
    const Report answer = AnswerFromInputReport(inputReport);
    std::lock_guard lock(m_exchangeLock);
    if (!IsAnswerTo(m_exchange, answer, rules)) {
        return;
    }
    m_exchange = answer;
    m_answerEvent.Set();
}

} // namespace device
