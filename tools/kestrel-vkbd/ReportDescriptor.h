// The report descriptors of the virtual keyboard's HID devices: the vendor collection (usage page
// 0xFF00, usage 1) that carries the 64-byte requests and answers, optionally with a report id and
// optionally after a boot keyboard collection in the same descriptor, as composite keyboards have.
#pragma once

#include <cstdint>
#include <vector>

namespace vkbd {

// The report ids when the device numbers its reports (a keyboard collection forces numbering).
inline constexpr uint8_t kKeyboardReportId = 1;
inline constexpr uint8_t kVendorReportId = 2;
// Data bytes of one vendor report, without the report id.
inline constexpr uint32_t kVendorReportBytes = 64;
// Data bytes of one keyboard input report: modifiers, a reserved byte, six key codes.
inline constexpr uint32_t kKeyboardReportBytes = 8;

struct DescriptorShape {
    bool reportIds = false;           // the vendor reports carry kVendorReportId
    bool keyboardCollection = false;  // a keyboard collection (kKeyboardReportId) comes first
    bool UsesReportIds() const { return reportIds || keyboardCollection; }
};

std::vector<uint8_t> BuildReportDescriptor(const DescriptorShape& shape);

} // namespace vkbd
