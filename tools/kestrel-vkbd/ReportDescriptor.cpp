// The descriptor bytes, item by item (HID 1.11, 6.2.2).
#include "tools/kestrel-vkbd/ReportDescriptor.h"

#include <initializer_list>

namespace vkbd {
namespace {

void Add(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

// A keyboard as the boot protocol describes it, input only: no LED output report, so the kernel's
// keyboard handling never writes to the device and every output report is a request of the updater.
void AddKeyboardCollection(std::vector<uint8_t>& out, uint8_t reportId) {
    Add(out, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01});  // Generic Desktop, Keyboard, Collection (Application)
    Add(out, {0x85, reportId});
    Add(out, {0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7});  // Keyboard page, modifier keys E0..E7
    Add(out, {0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02});  // 8 bits, Input (Var)
    Add(out, {0x75, 0x08, 0x95, 0x01, 0x81, 0x01});  // reserved byte, Input (Const)
    Add(out, {0x15, 0x00, 0x26, 0xFF, 0x00, 0x19, 0x00, 0x2A, 0xFF, 0x00});
    Add(out, {0x75, 0x08, 0x95, 0x06, 0x81, 0x00});  // six key codes, Input (Array)
    Add(out, {0xC0});
}

void AddVendorCollection(std::vector<uint8_t>& out, uint8_t reportId) {
    Add(out, {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01});  // Usage Page 0xFF00, Usage 1, Collection (Application)
    if (reportId != 0) {
        Add(out, {0x85, reportId});
    }
    Add(out, {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, static_cast<uint8_t>(kVendorReportBytes)});
    Add(out, {0x09, 0x02, 0x81, 0x02});  // Usage 2, Input (Data, Var, Abs): the answers
    Add(out, {0x09, 0x03, 0x91, 0x02});  // Usage 3, Output (Data, Var, Abs): the requests
    Add(out, {0xC0});
}

} // namespace

std::vector<uint8_t> BuildReportDescriptor(const DescriptorShape& shape) {
    std::vector<uint8_t> out;
    if (shape.keyboardCollection) {
        AddKeyboardCollection(out, shape.KeyboardReportId());
    }
    AddVendorCollection(out, shape.vendorReportId);
    return out;
}

} // namespace vkbd
