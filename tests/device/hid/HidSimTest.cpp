// The transport over the simulated bus with the simulated keyboard plugged in: the AP identity on
// one slot, the IAP identity on the other, requests answered through the read threads.
#include <gtest/gtest.h>

#include "device/hid/BackendFactory.h"
#include "device/hid/Hid.h"
#include "device/hid/HidSetup.h"
#include "device/hid/sim/SimHidBackend.h"
#include "sim/Config.h"
#include "sim/Protocol.h"
#include "sys/Clock.h"
#include "tests/device/hid/TransportHarness.h"

namespace hid::test {
namespace {

// The two slots are opened, filtered and closed independently; TearDown closes both whether or not
// a test opened them.
constexpr uint32_t kApSlot = 0;
constexpr uint32_t kIapSlot = 1;

class HidSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The time scale is put back to 1 in TearDown, because SetTimeScale is process-wide and a
        // later test in the same binary would otherwise inherit this run's scale.
        sim::ConfigResult parsed = sim::ParseConfig("strict=1;time-scale=50");
        ASSERT_TRUE(parsed) << parsed.error;
        m_config = *parsed.config;
        // The bus is kept in m_bus as well as installed, so tests can call InjectPower on the same
        // backend the transport uses.
        m_bus = SimHidBackend::Create(m_config);
        hid::testing::HidUseBackend(m_bus);
        // Drops reports left over from an earlier test so that Count() starts from zero.
        ReportRecorder::Get().Take();
    }
    void TearDown() override {
        // Both slots are closed while the bus is still installed; only then is the backend
        // detached and released.
        HidClose(kApSlot);
        HidClose(kIapSlot);
        hid::testing::HidUseBackend(nullptr);
        m_bus.reset();
        sys::SetTimeScale(1);
    }

    uint32_t OpenSlot(uint32_t slot, sim::UsbId id) {
        const HidDeviceFilter filter = FilterFor(id.vendorId, id.productId);
        HidSetFilter(&filter, slot);
        HidSetCallback(&ReportRecorder::Callback, slot);
        // The tests expect 2 when the slot's identity is present at open and 0 when it is not.
        return HidOpen(m_owner.Handle(), kNoticeMessage, slot);
    }

    sim::Config m_config;
    std::shared_ptr<SimHidBackend> m_bus;
    NoticeOwner m_owner;
};

TEST_F(HidSimTest, TheApIdentityAnswersARequest) {
    ASSERT_EQ(OpenSlot(kApSlot, m_config.ap), 2u);
    EXPECT_EQ(m_owner.notices, std::vector{Attached(1, m_config.ap.vendorId, m_config.ap.productId)});

    // The group and command go in the first two bytes; the remaining 62 bytes stay zero.
    uint8_t request[64] = {sim::protocol::kTargetGroup, sim::protocol::kGetTargetCount};
    ASSERT_NE(HidWrite(1, request, sizeof request, kApSlot), 0u);
    ASSERT_TRUE(PumpUntil([] { return ReportRecorder::Get().Count() >= 1; }));
    const ReceivedReport answer = ReportRecorder::Get().Take().at(0);
    // The callback sees the 64-byte report behind a report-id byte of 0, so 65 bytes, inside a
    // larger buffer whose tail is zero.
    EXPECT_EQ(answer.length, 65u);
    EXPECT_EQ(answer.bytes[0], 0);  // report id
    EXPECT_EQ(answer.bytes[1], sim::protocol::kTargetGroup);
    EXPECT_EQ(answer.bytes[2], sim::protocol::kGetTargetCount);
    EXPECT_EQ(answer.bytes[5], m_config.targetCount);
    EXPECT_EQ(answer.bytes[65], 0);  // zero fill behind the report
}

TEST_F(HidSimTest, EnterIapMovesTheKeyboardFromOneSlotToTheOther) {
    ASSERT_EQ(OpenSlot(kApSlot, m_config.ap), 2u);
    // Opening the IAP slot with nothing present still posts a notice, so two notices exist before
    // the switch.
    ASSERT_EQ(OpenSlot(kIapSlot, m_config.iap), 0u);  // the all-zero notice

    uint8_t request[64] = {sim::protocol::kModeGroup, sim::protocol::kEnterIap};
    ASSERT_NE(HidWrite(1, request, sizeof request, kApSlot), 0u);
    // Four notices: the AP attach, the IAP slot's empty notice, then the detach and attach that
    // the mode switch causes.
    ASSERT_TRUE(PumpUntil([&] { return m_owner.notices.size() >= 4; }));
    EXPECT_EQ(m_owner.notices[2], Detached(1, m_config.ap.vendorId, m_config.ap.productId));
    EXPECT_EQ(m_owner.notices[3], Attached(1, m_config.iap.vendorId, m_config.iap.productId));
    EXPECT_EQ(HidWrite(1, request, sizeof request, kApSlot), 0u);  // the AP device has gone
}

TEST_F(HidSimTest, InjectedSuspendAndResumeReachTheSlot) {
    ASSERT_EQ(OpenSlot(kApSlot, m_config.ap), 2u);
    // Suspend reaches the slot as a detach of the AP device, and resume as its attach again.
    m_bus->InjectPower(true);
    ASSERT_TRUE(PumpUntil([&] { return m_owner.notices.size() >= 2; }));
    EXPECT_EQ(m_owner.notices[1], Detached(1, m_config.ap.vendorId, m_config.ap.productId));
    m_bus->InjectPower(false);
    ASSERT_TRUE(PumpUntil([&] { return m_owner.notices.size() >= 3; }));
    EXPECT_EQ(m_owner.notices[2], Attached(1, m_config.ap.vendorId, m_config.ap.productId));
}

// An unknown key makes the factory return no backend, and its error text names the KESTREL_SIM
// variable.
TEST(HidSimFactoryTest, ABadConfigIsReturnedAsAnError) {
    const BackendChoice choice = CreateSimHidBackend("no-such-key=1");
    EXPECT_EQ(choice.backend, nullptr);
    EXPECT_NE(choice.error.find("KESTREL_SIM"), std::string::npos);
}

} // namespace
} // namespace hid::test
