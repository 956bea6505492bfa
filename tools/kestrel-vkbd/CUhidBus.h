// The kernel's uhid interface as the simulated keyboard's bus: each identity the keyboard plugs
// becomes a HID device created through /dev/uhid (bus USB, the identity's ids), its answers become
// input reports, and the output reports that programs write to the device's hidraw node come back
// from the kernel as requests for the keyboard. One device exists at a time, as one identity is
// plugged at a time: switching identity destroys the device and creates the other, as a real
// keyboard re-enumerates.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "sim/Keyboard.h"
#include "tools/kestrel-vkbd/ReportDescriptor.h"

namespace vkbd {

class CUhidBus final : public sim::KeyboardHost {
public:
    struct OpenResult {
        std::unique_ptr<CUhidBus> bus;
        std::string error;  // what stops us, in the words the user needs (module, permission)
    };
    // Opens `path` (normally /dev/uhid). `keyboardNoise`: the application-mode device also sends an
    // idle key report of its keyboard collection before every report it delivers.
    static OpenResult Open(const std::string& path, const DescriptorShape& shape, bool keyboardNoise);
    ~CUhidBus() override;
    CUhidBus(const CUhidBus&) = delete;
    CUhidBus& operator=(const CUhidBus&) = delete;

    // Serves the kernel's events until `stopFd` becomes readable: output reports go to `keyboard`,
    // report requests of the kernel are refused. False when reading /dev/uhid failed.
    bool Run(sim::Keyboard& keyboard, int stopFd);

    // sim::KeyboardHost, any thread.
    void Plug(sim::Identity identity, uint16_t vendorId, uint16_t productId) override;
    void Unplug(sim::Identity identity) override;
    void Deliver(sim::Identity identity, std::span<const uint8_t> report) override;

private:
    CUhidBus(int fd, const DescriptorShape& shape, bool keyboardNoise);

    // m_lock held.
    bool SendLocked(const void* event, size_t size, const char* what);
    void DestroyLocked();
    void InputLocked(std::span<const uint8_t> data);
    // The descriptor of `identity`'s device: the boot loader serves only the vendor collection.
    DescriptorShape ShapeOf(sim::Identity identity) const;

    const int m_fd;
    const DescriptorShape m_shape;
    const bool m_keyboardNoise;
    std::mutex m_lock;  // guards m_present and every write to m_fd
    std::optional<sim::Identity> m_present;  // the identity whose device exists
};

} // namespace vkbd
