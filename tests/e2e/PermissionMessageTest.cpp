// The message that names a keyboard node the transport may not open, through the real transport over
// the scripted back-end (as root, a node of mode 000 still opens, so the refusal is scripted).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "device/hid/Hid.h"
#include "device/hid/HidSetup.h"
#include "sys/Process.h"
#include "tests/device/hid/FakeBackend.h"
#include "tests/device/hid/TransportHarness.h"

namespace hid::test {
namespace {

// The expected message shows these ids in lowercase hex as 37a1:0101.
constexpr uint16_t kVendor = 0x37A1;
constexpr uint16_t kProduct = 0x0101;
constexpr uint32_t kSlot = 0;

// One scripted node; an empty refusal means the open succeeds.
struct Node {
    std::string path;
    uint16_t productId = kProduct;
    std::optional<HidOpenError> refusal;
};

struct PermissionCase {
    const char* name;
    std::vector<Node> nodes;
    std::vector<std::string> named;  // the nodes the message names, in order
};

class PermissionMessageTest : public ::testing::Test {
protected:
    // The loop in the first test replaces m_bus, so each case starts with a fresh backend and no
    // nodes.
    void SetUp() override { hid::testing::HidUseBackend(m_bus); }
    void TearDown() override {
        HidClose(kSlot);
        hid::testing::HidUseBackend(nullptr);
    }
    // Opens the slot for the keyboard's ids and returns what the open wrote to standard error.
    std::string OpenAndCaptureStderr() {
        const HidDeviceFilter filter = FilterFor(kVendor, kProduct);
        HidSetFilter(&filter, kSlot);
        HidSetCallback(&ReportRecorder::Callback, kSlot);
        ::testing::internal::CaptureStderr();
        // The open's return value is ignored; only what it printed is checked.
        HidOpen(m_owner.Handle(), kNoticeMessage, kSlot);
        return ::testing::internal::GetCapturedStderr();
    }

    std::shared_ptr<FakeBackend> m_bus = std::make_shared<FakeBackend>();
    NoticeOwner m_owner;
};

TEST_F(PermissionMessageTest, ARefusedKeyboardNodeIsNamedWithTheRuleToInstall) {
    // A node is named only when it matches the keyboard's ids and was refused with
    // PermissionDenied, and only if no matching node opened; NotFound, another product, or a
    // refused node next to one that opens all print nothing.
    const PermissionCase cases[] = {
        {"one node refused", {{"/dev/hidraw7", kProduct, HidOpenError::PermissionDenied}}, {"/dev/hidraw7"}},
        {"two nodes refused",
         {{"/dev/hidraw3", kProduct, HidOpenError::PermissionDenied},
          {"/dev/hidraw4", kProduct, HidOpenError::PermissionDenied}},
         {"/dev/hidraw3", "/dev/hidraw4"}},
        {"gone, not refused", {{"/dev/hidraw9", kProduct, HidOpenError::NotFound}}, {}},
        {"another keyboard's node refused", {{"/dev/hidraw10", 0x0F01, HidOpenError::PermissionDenied}}, {}},
        {"a refused node beside one that opens",
         {{"/dev/hidraw11", kProduct, HidOpenError::PermissionDenied}, {"/dev/hidraw12", kProduct, std::nullopt}},
         {}},
    };
    // The test binary's own path is part of the printed install command.
    const std::string program = sys::ExecutablePath().string();
    // The rule file is named after the product, as kestrel-pack --udev-rules names it.
    HidSetUdevRuleName("kestrel-k75");
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own node paths, because a refused node is named just once per run; a
        // path reused from an earlier case would print nothing.
        HidClose(kSlot);
        m_bus = std::make_shared<FakeBackend>();
        hid::testing::HidUseBackend(m_bus);
        for (const Node& node : c.nodes) {
            m_bus->AddPresent(VendorInterface(node.path, kVendor, node.productId));
            if (node.refusal) {
                m_bus->RefuseOpen(node.path, *node.refusal);
            }
        }

        const std::string err = OpenAndCaptureStderr();
        std::string expected;
        for (const std::string& node : c.named) {
            // Each named node adds two lines, in the order of `named`; with nothing named the
            // expected text stays empty, so stderr must be empty.
            expected += "kestrel: " + node +
                        " matches this keyboard (37a1:0101) but cannot be opened: permission denied.\n"
                        "kestrel: install the udev rule: kestrel-pack --udev-rules " + program +
                        " | sudo tee /etc/udev/rules.d/70-kestrel-kestrel-k75.rules"
                        " && sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw\n";
        }
        EXPECT_EQ(err, expected);
    }
}

// The second open finds the same refusal but prints nothing, while HidPermissionDeniedNodes still
// reports the node.
TEST_F(PermissionMessageTest, ANodeIsNamedOnceForTheWholeRun) {
    m_bus->AddPresent(VendorInterface("/dev/hidraw20", kVendor, kProduct));
    m_bus->RefuseOpen("/dev/hidraw20", HidOpenError::PermissionDenied);

    EXPECT_NE(OpenAndCaptureStderr().find("/dev/hidraw20 matches"), std::string::npos);
    HidClose(kSlot);
    EXPECT_EQ(OpenAndCaptureStderr(), "");
    EXPECT_EQ(HidPermissionDeniedNodes(kSlot), std::vector<std::string>{"/dev/hidraw20"});
}

} // namespace
} // namespace hid::test
