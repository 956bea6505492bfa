// kestrel-vkbd's report descriptors as the updater's own parser reads them (the kernel's hidraw
// node hands the updater these bytes), and its command line.
#include <gtest/gtest.h>

#include <vector>

#include "device/hid/ReportDescriptor.h"
#include "tools/kestrel-vkbd/Options.h"
#include "tools/kestrel-vkbd/ReportDescriptor.h"

namespace {

// The expected parse of the descriptor built for one shape.
struct DescriptorCase {
    const char* name;
    vkbd::DescriptorShape shape;
    bool usesReportIds;
    size_t vendorIndex;                   // where the vendor collection is among the top-level ones
    std::vector<uint8_t> vendorInputIds;  // its input report ids (0: none)
    uint8_t keyboardId;                   // the keyboard collection's report id, when there is one
};

TEST(VkbdDescriptor, TheVendorCollectionCarries64ByteReportsWithTheRightIds) {
    // The shape is {vendor report id, keyboard collection}. When the vendor reports take id 1, the
    // keyboard moves to 2 so the two ids do not clash.
    const DescriptorCase cases[] = {
        {"vendor collection alone", {0, false}, false, 0, {0}, 0},
        {"numbered vendor reports", {5, false}, true, 0, {5}, 0},
        {"keyboard collection first", {2, true}, true, 1, {2}, 1},
        {"vendor reports numbered 1: the keyboard takes 2", {1, true}, true, 1, {1}, 2},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = vkbd::BuildReportDescriptor(c.shape);
        const auto info = hid::ParseReportDescriptor(bytes);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->usesReportIds, c.usesReportIds);
        ASSERT_EQ(info->collections.size(), c.shape.keyboardCollection ? 2u : 1u);
        const hid::HidCollectionInfo& vendor = info->collections[c.vendorIndex];
        EXPECT_EQ(vendor.usagePage, 0xFF00);
        EXPECT_EQ(vendor.usage, 1);
        // 65 is the 64 data bytes plus one report-id byte, including the case where the shape
        // numbers no reports.
        EXPECT_EQ(vendor.inputReportLength, 65u);
        EXPECT_EQ(vendor.outputReportLength, 65u);
        EXPECT_TRUE(vendor.hasOutputItem);
        EXPECT_EQ(vendor.outputReportId, c.shape.vendorReportId);
        EXPECT_EQ(vendor.inputReportIds, c.vendorInputIds);
        if (c.shape.keyboardCollection) {
            const hid::HidCollectionInfo& keyboard = info->collections[0];
            EXPECT_EQ(keyboard.usagePage, 0x01);
            EXPECT_EQ(keyboard.usage, 0x06);
            // The keyboard report is its bytes plus the report-id byte.
            EXPECT_EQ(keyboard.inputReportLength, 1 + vkbd::kKeyboardReportBytes);
            // No LED report: every output report the device gets is a request of the updater.
            EXPECT_FALSE(keyboard.hasOutputItem);
            EXPECT_EQ(keyboard.inputReportIds, std::vector<uint8_t>{c.keyboardId});
        }
    }
}

TEST(VkbdOptions, CommandLines) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        bool keyboard;
        std::string package, uhid;
    };
    // With no arguments, the package is empty and the uhid node is /dev/uhid. A single bare
    // argument is the updater, and a second one is rejected.
    const Case cases[] = {
        {"nothing", {}, true, false, "", "/dev/uhid"},
        {"keyboard collection and an updater", {"--keyboard-collection", "./k75"}, true, true, "./k75", "/dev/uhid"},
        {"another uhid node", {"--uhid", "/tmp/uhid"}, true, false, "", "/tmp/uhid"},
        {"--uhid without a path", {"--uhid"}, false, false, "", ""},
        {"unknown option", {"--report-ids"}, false, false, "", ""},
        {"two updaters", {"a", "b"}, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vkbd::OptionsResult result = vkbd::ParseOptions(c.args);
        ASSERT_EQ(result.options.has_value(), c.ok) << result.error;
        if (!c.ok) {
            // For a rejected command line only a non-empty error is required, not its wording.
            EXPECT_FALSE(result.error.empty());
            continue;
        }
        EXPECT_EQ(result.options->keyboardCollection, c.keyboard);
        EXPECT_EQ(result.options->package, c.package);
        EXPECT_EQ(result.options->uhidPath, c.uhid);
    }
}

} // namespace
