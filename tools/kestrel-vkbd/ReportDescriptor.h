// The report descriptors of the virtual keyboard's HID devices: the vendor collection (usage page
// 0xFF00, usage 1) that carries the 64-byte requests and answers, optionally with a report id and
// optionally after a boot keyboard collection in the same descriptor, as composite keyboards have.
#pragma once

#include <cstdint>
#include <vector>

namespace vkbd {

// The vendor collection's report id when a keyboard collection beside it makes numbered reports
// necessary and KESTREL_SIM names none.
inline constexpr uint8_t kDefaultVendorReportId = 2;
// Data bytes of one vendor report, without the report id.
inline constexpr uint32_t kVendorReportBytes = 64;
// Data bytes of one keyboard input report: modifiers, a reserved byte, six key codes.
inline constexpr uint32_t kKeyboardReportBytes = 8;

struct DescriptorShape {
    uint8_t vendorReportId = 0;       // the vendor reports' id; 0: no report ids (only without a keyboard)
    bool keyboardCollection = false;  // a keyboard collection (KeyboardReportId()) comes first
    bool UsesReportIds() const { return vendorReportId != 0 || keyboardCollection; }
    // 1, or 2 when the vendor reports have 1.
    uint8_t KeyboardReportId() const { return vendorReportId == 1 ? 2 : 1; }
};

std::vector<uint8_t> BuildReportDescriptor(const DescriptorShape& shape);

} // namespace vkbd
