// The simulated keyboard driven directly with a recording host: a whole update, the AP identity's
// refusals and targets, argument checks, erase counts, every fault, the dump files and Disconnect.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RecordingHost.h"
#include "sim/Keyboard.h"
#include "sim/KeyboardState.h"
#include "sys/Clock.h"

namespace {

using simtest::HostEvent;
using simtest::RecordingHost;
using simtest::Report;
using sim::Identity;
using Kind = HostEvent::Kind;

// Addresses below this one hold the version area, so a pointer of 0 writes the version record and
// kAppStart writes the first byte of flash, as the tests below do.
constexpr uint32_t kAppStart = 0x1000;
// One past the last address: 0x1000 bytes of version area plus 0x10000 of flash gives 0x11000.
// SetWritePointer may name this address, but no byte may be written at it.
constexpr uint32_t kMemorySize = 0x1000 + 0x10000;
// Marks a block write that got no answer. No reported pointer can equal it, since every valid
// pointer is at most kMemorySize.
constexpr uint32_t kNoAnswer = 0xFFFFFFFF;

// Reads four bytes little-endian from offset, so bytes 00 10 00 00 give 0x1000. Each byte is
// widened to uint32_t before the shift, so the top byte is not shifted inside a signed int.
uint32_t Le32(const Report& r, size_t offset) {
    return uint32_t{r[offset]} | uint32_t{r[offset + 1]} << 8 | uint32_t{r[offset + 2]} << 16 |
           uint32_t{r[offset + 3]} << 24;
}
// Reads two bytes little-endian, so bytes 09 04 give 0x0409.
uint16_t Le16(const Report& r, size_t offset) { return static_cast<uint16_t>(r[offset] | r[offset + 1] << 8); }

// Puts the group in byte 0 and the sub-command in byte 1, leaves every other byte zero, then
// writes each (offset, value) argument as four little-endian bytes. For example, {4, 0x1000} fills
// bytes 4 to 7 with 00 10 00 00. Each offset must leave room for four bytes inside the report.
Report Req(uint8_t group, uint8_t sub, std::initializer_list<std::pair<size_t, uint32_t>> args = {}) {
    Report r{};
    r[0] = group;
    r[1] = sub;
    for (const auto& [offset, value] : args) {
        for (size_t i = 0; i < 4; ++i) {
            r[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    return r;
}
Report FwInfoReq() { return Req(0x12, 0x00); }
// Block n is asked for by sub-command 0x20 + n, so block 0 is 0x20 and block 223 is 0xFF, the
// highest block the byte can name.
Report InfoBlockReq(uint32_t n) { return Req(0x12, static_cast<uint8_t>(0x20 + n)); }
// The erase count goes in bytes 8 to 11. EraseCountsChooseWhatIsErased shows which counts erase
// which parts.
Report EraseReq(uint32_t count) { return Req(0x1D, 0x00, {{8, count}}); }
// The start address goes in bytes 4 to 7 and the length in bytes 8 to 11.
Report ChecksumReq(uint32_t start, uint32_t length) { return Req(0x1D, 0x01, {{4, start}, {8, length}}); }
// GetWritePointer carries 0xFFFFFFFF in bytes 4 to 7. Strict mode does not count that field as
// padding, as PacingFollowsTheTimeScale shows.
Report GetPointerReq() { return Req(0x1E, 0x00, {{4, 0xFFFFFFFF}}); }
Report SetPointerReq(uint32_t address) { return Req(0x1E, 0x01, {{4, address}}); }
// Byte 1 holds the data length, truncated to 8 bits, and the data starts at byte 4. At most 60
// bytes are copied, so a longer span gives a request whose length byte and data disagree.
Report BlockReq(std::span<const uint8_t> data) {
    Report r{};
    r[0] = 0x1F;
    r[1] = static_cast<uint8_t>(data.size());
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 60), r.begin() + 4);
    return r;
}

// The word sum as the updater computes it, written out independently of the keyboard's.
uint32_t ExpectedWordSum(std::span<const uint8_t> data) {
    uint32_t sum = 0;
    for (size_t i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        // A final partial word takes only the bytes that exist and leaves its high bytes zero. For
        // example, {1,0,0,0,2,0} gives the words 1 and 2, which sum to 3.
        for (size_t k = 0; k < 4 && i + k < data.size(); ++k) {
            word |= uint32_t{data[i + k]} << (8 * k);
        }
        // The sum wraps modulo 2^32, as uint32_t addition does, so a whole flash of 0xFF words
        // gives a defined result.
        sum += word;
    }
    return sum;
}

// Makes reproducible bytes (i*7 + seed), truncated to 8 bits. Seed 3 gives 3, 10, 17 and so on,
// and different seeds keep the data of one step distinct from another's.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    }
    return bytes;
}

// A refusal starts with FF AA 00 00 and repeats the refused request's group and sub-command in
// bytes 4 and 5.
bool IsRefusalOf(const Report& answer, const Report& request) {
    return answer[0] == 0xFF && answer[1] == 0xAA && answer[2] == 0 && answer[3] == 0 && answer[4] == request[0] &&
           answer[5] == request[1];
}

// An echoing answer repeats the request's first four bytes. For a block write these are 1F, the
// length, 00, 00.
bool EchoesRequest(const Report& answer, const Report& request) {
    return std::equal(answer.begin(), answer.begin() + 4, request.begin());
}

// One keyboard plugged into a recording host.
class Driver {
public:
    // A config that fails to parse fails the test but still builds a keyboard from a default
    // Config, so the rest of the case runs. Connect plugs the starting identity at once, which is
    // why a Plug is the first recorded event.
    explicit Driver(const std::string& configText) {
        const auto result = sim::ParseConfig(configText);
        EXPECT_TRUE(result) << result.error;
        m_keyboard = std::make_unique<sim::Keyboard>(result.config.value_or(sim::Config{}));
        m_keyboard->Connect(host);
    }
    // The destructor body runs before any member is destroyed, so the keyboard is disconnected
    // while host still exists.
    ~Driver() { m_keyboard->Disconnect(); }

    // Every report the request brought back, in order.
    std::vector<Report> Send(Identity identity, const Report& request) {
        // Events recorded before this index belong to earlier requests, so collection starts here.
        const size_t before = host.Count();
        m_keyboard->HandleRequest(identity, request);
        std::vector<Report> reports;
        // Only reports delivered by the time HandleRequest returns are collected. An answer held
        // back by delay= or sent later from a timer is missed, which is why
        // AnswerDelaysPerCommandKind gets empty results for delayed kinds.
        const auto events = host.Events();
        for (size_t i = before; i < events.size(); ++i) {
            if (events[i].kind == Kind::Deliver) {
                // Every answer must come back on the identity the request was sent to.
                EXPECT_EQ(events[i].identity, identity);
                reports.push_back(events[i].report);
            }
        }
        return reports;
    }
    // The answer (the last report delivered), if any.
    std::optional<Report> Ask(Identity identity, const Report& request) {
        // With the noise fault, unrelated reports can arrive before the answer, so the last report
        // is taken as the answer.
        auto reports = Send(identity, request);
        if (reports.empty()) {
            return std::nullopt;
        }
        return reports.back();
    }
    // Sends EnterIap and waits until the IAP identity is plugged; false when it never is.
    bool SwitchToIap() {
        // Counting from this index lets WaitFor skip an IAP Plug recorded earlier.
        const size_t from = host.Count();
        EXPECT_TRUE(Send(Identity::Ap, Req(0x11, 0x00)).empty());
        // WaitFor returns the index of the matching event, or a negative value when it never came.
        return host.WaitFor(Kind::Plug, Identity::Iap, from) >= 0;
    }
    // The write pointer a block write answer reports, in either form; kNoAnswer without an answer.
    uint32_t WriteBlock(Identity identity, std::span<const uint8_t> data, std::set<uint8_t>* forms = nullptr) {
        const Report request = BlockReq(data);
        const auto answer = Ask(identity, request);
        if (!answer) {
            return kNoAnswer;
        }
        // Two answer forms are accepted: an echo of the request header, or 1E 02 00 00. In both
        // forms the new write pointer sits in bytes 4 to 7.
        const bool echoForm = EchoesRequest(*answer, request);
        const bool altForm = (*answer)[0] == 0x1E && (*answer)[1] == 0x02 && (*answer)[2] == 0 && (*answer)[3] == 0;
        EXPECT_TRUE(echoForm || altForm);
        if (forms) {
            // Records which form came, by its first byte: 0x1F for the echo and 0x1E for the
            // other.
            forms->insert((*answer)[0]);
        }
        return Le32(*answer, 4);
    }
    // Writes `data` in blocks of `n` from the current pointer, checking each reported pointer.
    void WriteAll(Identity identity, uint32_t start, std::span<const uint8_t> data, size_t n,
                  std::set<uint8_t>* forms = nullptr) {
        // Each block's answer must be the address just past that block. With start kAppStart and n
        // 56, the first block answers kAppStart + 56, and the 49-byte tail of a 1001-byte image
        // answers kAppStart + 1001. The keyboard's pointer must already be at start.
        for (size_t off = 0; off < data.size(); off += n) {
            const auto block = data.subspan(off, std::min(n, data.size() - off));
            // A failed ASSERT ends only this helper, so the calling test goes on and its later
            // checks still run.
            ASSERT_EQ(WriteBlock(identity, block, forms), start + off + block.size()) << "block at " << off;
        }
    }

    // Exposes the keyboard's internal state so tests can check memory contents, pointers and
    // counters that answers alone cannot show.
    const sim::Keyboard::State& State() const { return m_keyboard->Inspect(); }
    sim::Keyboard& Keyboard() { return *m_keyboard; }

    // Public so tests can count, wait for and read its events directly.
    RecordingHost host;

private:
    std::unique_ptr<sim::Keyboard> m_keyboard;
};

class SimKeyboard : public ::testing::Test {
protected:
    // Program time runs 100 times faster than real time in every test here. Tests that change the
    // scale set it back to 100.
    static void SetUpTestSuite() { sys::SetTimeScale(100); }
};

TEST_F(SimKeyboard, ConnectPlugsTheStartingIdentityAndDisconnectUnplugsIt) {
    struct Case {
        const char* config;
        std::optional<Identity> identity;
        uint16_t vendorId, productId;
    };
    // An empty config plugs the AP identity with its default ids. ap= and iap= set the vendor and
    // product id of that identity, keyboard= picks the starting identity, and none plugs nothing.
    const Case cases[] = {
        {"", Identity::Ap, 0x37A1, 0x0101},
        {"ap=1:2", Identity::Ap, 0x0001, 0x0002},
        {"keyboard=iap", Identity::Iap, 0x37A1, 0x0F01},
        {"keyboard=iap;iap=1234:5678", Identity::Iap, 0x1234, 0x5678},
        {"keyboard=none", std::nullopt, 0, 0},
    };
    for (const Case& test : cases) {
        auto driver = std::make_unique<Driver>(test.config);
        RecordingHost& host = driver->host;
        auto events = host.Events();
        // With nothing plugged, no event is recorded and a request to the AP identity goes
        // unanswered.
        if (!test.identity) {
            EXPECT_TRUE(events.empty()) << test.config;
            EXPECT_TRUE(driver->Send(Identity::Ap, FwInfoReq()).empty()) << test.config;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << test.config;
        EXPECT_EQ(events[0].kind, Kind::Plug);
        EXPECT_EQ(events[0].identity, *test.identity);
        EXPECT_EQ(events[0].vendorId, test.vendorId) << test.config;
        EXPECT_EQ(events[0].productId, test.productId) << test.config;
        // Disconnect must add exactly one event: the Unplug of the identity that was plugged.
        driver->Keyboard().Disconnect();
        events = host.Events();
        ASSERT_EQ(events.size(), 2u) << test.config;
        EXPECT_EQ(events[1].kind, Kind::Unplug);
        EXPECT_EQ(events[1].identity, *test.identity);
    }
}

// Drives the whole sequence an updater runs: query the AP identity, switch to IAP, erase, write an
// image and a version record, then reset. The test then checks the reported version, the stored
// bytes and the counters.
TEST_F(SimKeyboard, RunsAWholeUpdate) {
    Driver d("");
    RecordingHost& host = d.host;

    // Information query on the AP identity.
    const auto fwInfo = d.Ask(Identity::Ap, FwInfoReq());
    ASSERT_TRUE(fwInfo);
    EXPECT_TRUE(EchoesRequest(*fwInfo, FwInfoReq()));
    // Bytes 8 to 23 of the firmware info answer hold a 16-character name.
    EXPECT_EQ(std::string(fwInfo->begin() + 8, fwInfo->begin() + 24), "ORVANE-KS75-HW01");
    // Each field offset is written as 4 plus the offset after the header. The value at 24 is the
    // layout (0x0409), and the values at 36 and 38 multiply to 1024 * 64 = 0x10000, the erase
    // count used below.
    EXPECT_EQ(Le16(*fwInfo, 4 + 20), 0x0409);
    EXPECT_EQ(Le16(*fwInfo, 4 + 32), 1024);
    EXPECT_EQ(Le16(*fwInfo, 4 + 34), 64);
    EXPECT_EQ(Le16(*fwInfo, 4 + 36), kAppStart);

    const auto verInfo = d.Ask(Identity::Ap, InfoBlockReq(0));
    ASSERT_TRUE(verInfo);
    // The word at byte 4 is the byte length of the version text: 10 bytes, the five UTF-16
    // characters of "1.1.0" read from byte 8.
    EXPECT_EQ(Le32(*verInfo, 4), 10u);
    std::u16string verText;
    for (size_t i = 0; i < 5; ++i) {
        verText.push_back(static_cast<char16_t>(Le16(*verInfo, 8 + 2 * i)));
    }
    EXPECT_EQ(verText, u"1.1.0");

    // Sub-command 0x01 answers with 4 in byte 4 and, in bytes 6 and 7, the number of the info
    // block that describes the AP firmware. That block is then read like any other.
    const auto apInfoBlock = d.Ask(Identity::Ap, Req(0x12, 0x01));
    ASSERT_TRUE(apInfoBlock);
    EXPECT_EQ((*apInfoBlock)[4], 4);
    const uint16_t apBlock = Le16(*apInfoBlock, 6);
    const auto apInfo = d.Ask(Identity::Ap, InfoBlockReq(apBlock));
    ASSERT_TRUE(apInfo);
    // In the AP info, bytes 6 and 7 and the word at 8 hold the three numbers of the version: 1, 1,
    // 0 before the update and 1, 2, 30 after it.
    EXPECT_EQ((*apInfo)[4 + 2], 1);
    EXPECT_EQ((*apInfo)[4 + 3], 1);
    EXPECT_EQ(Le32(*apInfo, 4 + 4), 0u);

    // EnterIap: no answer, the AP identity goes at once, the IAP identity comes about 500 ms later.
    const int64_t switchedAt = sys::NowMillis();
    ASSERT_TRUE(d.SwitchToIap());
    auto events = host.Events();
    // The four answers are firmware info, version block, AP info block number and AP info.
    ASSERT_EQ(events.size(), 7u);  // plug, 4 answers, unplug, plug
    EXPECT_EQ(events[5].kind, Kind::Unplug);
    EXPECT_EQ(events[5].identity, Identity::Ap);
    EXPECT_EQ(events[6].kind, Kind::Plug);
    EXPECT_EQ(events[6].identity, Identity::Iap);
    EXPECT_EQ(events[6].vendorId, 0x37A1);
    EXPECT_EQ(events[6].productId, 0x0F01);
    EXPECT_GE(events[6].atMillis - switchedAt, 450);
    EXPECT_TRUE(d.Send(Identity::Ap, FwInfoReq()).empty());  // the AP identity is gone

    // The flash sequence on the IAP identity.
    const auto iapInfo = d.Ask(Identity::Iap, FwInfoReq());
    ASSERT_TRUE(iapInfo);
    // The IAP identity reports the same firmware info as the AP identity did, from byte 4 on.
    EXPECT_TRUE(std::equal(iapInfo->begin() + 4, iapInfo->end(), fwInfo->begin() + 4));
    // 1024 * 64 = 0x10000 erases the whole flash and the version area, as
    // EraseCountsChooseWhatIsErased shows.
    const auto erased = d.Ask(Identity::Iap, EraseReq(1024 * 64));
    ASSERT_TRUE(erased);
    EXPECT_TRUE(EchoesRequest(*erased, EraseReq(1024 * 64)));
    ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
    const auto pointer = d.Ask(Identity::Iap, GetPointerReq());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(Le32(*pointer, 4), kAppStart);

    // 1001 = 17 * 56 + 49.
    const std::vector<uint8_t> image = Pattern(1001, 3);  // 18 blocks of 56, the last one 49 bytes
    std::set<uint8_t> forms;
    d.WriteAll(Identity::Iap, kAppStart, image, 56, &forms);
    // Over these 18 blocks the keyboard used both answer forms, so an updater has to accept
    // either.
    EXPECT_EQ(forms, (std::set<uint8_t>{0x1E, 0x1F}));  // both answer forms came
    const auto sum = d.Ask(Identity::Iap, ChecksumReq(kAppStart, static_cast<uint32_t>(image.size())));
    ASSERT_TRUE(sum);
    EXPECT_EQ(Le32(*sum, 4), ExpectedWordSum(image));

    // Version record: length 26, "1.2.30" as UTF-16LE, then the rest of a 120-byte record.
    std::vector<uint8_t> record = Pattern(120, 9);
    // Bytes 0 to 29 are zeroed first, so only the length and the text are set there, and the
    // pattern remains from byte 30 on.
    std::fill(record.begin(), record.begin() + 30, 0);
    record[0] = 26;
    const std::u16string text = u"1.2.30";
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the low byte of each character is written. The high bytes stay zero from the fill,
        // which is UTF-16LE for these ASCII characters.
        record[4 + 2 * i] = static_cast<uint8_t>(text[i]);
    }
    // Pointer 0 addresses the version area. The 120 bytes go out in blocks of 56, 56 and 8.
    ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(0)));
    d.WriteAll(Identity::Iap, 0, record, 56);
    // Info blocks 0 and 1 are 60-byte windows onto the version area, so block j must equal record
    // bytes 60*j to 60*j + 59.
    for (uint32_t j = 0; j < 2; ++j) {
        const auto block = d.Ask(Identity::Iap, InfoBlockReq(j));
        ASSERT_TRUE(block);
        EXPECT_TRUE(std::equal(block->begin() + 4, block->end(), record.begin() + 60 * j)) << "block " << j;
    }

    // ResetDevice: no answer, IAP goes, AP comes back reporting the version the record names.
    const size_t beforeReset = host.Count();
    const int64_t resetAt = sys::NowMillis();
    EXPECT_TRUE(d.Send(Identity::Iap, Req(0x11, 0x01)).empty());
    const int unplug = host.WaitFor(Kind::Unplug, Identity::Iap, beforeReset);
    // Both waits search from the same index, so a plug index above the unplug index shows the AP
    // came back after the IAP left.
    const int plug = host.WaitFor(Kind::Plug, Identity::Ap, beforeReset);
    ASSERT_GE(unplug, 0);
    ASSERT_GT(plug, unplug);
    EXPECT_GE(host.Events()[plug].atMillis - resetAt, 450);
    const auto newApInfo = d.Ask(Identity::Ap, InfoBlockReq(apBlock));
    ASSERT_TRUE(newApInfo);
    EXPECT_EQ((*newApInfo)[4 + 2], 1);
    EXPECT_EQ((*newApInfo)[4 + 3], 2);
    // 30 is the last number of "1.2.30". It comes from the record written to the version area, not
    // from the image.
    EXPECT_EQ(Le32(*newApInfo, 4 + 4), 30u);

    // Target 0 is the one the AP and IAP identities flash.
    const sim::Target& target = d.State().targets[0];
    EXPECT_TRUE(std::equal(image.begin(), image.end(), target.memory.Flash().begin()));
    EXPECT_TRUE(std::equal(record.begin(), record.end(), target.memory.VersionArea().begin()));
    // A written end is one past the highest byte written: kAppStart + 1001 in flash and 120 in the
    // version area.
    EXPECT_EQ(target.memory.FlashWrittenEnd(), kAppStart + image.size());
    EXPECT_EQ(target.memory.VersionWrittenEnd(), record.size());
    // The pointer was last left just after the 8-byte tail of the record.
    EXPECT_EQ(target.writePointer, record.size());
    // 18 image blocks plus 3 record blocks.
    EXPECT_EQ(d.State().counters.blockWrites, 18u + 3u);
    EXPECT_EQ(d.State().counters.resets, 1u);
}

// Each request here gets a refusal and is counted. The list covers flash commands on target 0,
// ResetDevice, an unknown info sub-command, an unknown group, and selecting target 1 when there is
// one target. None of them may move the pointer, write flash or change the selection.
TEST_F(SimKeyboard, ApIdentityRefusesFlashCommandsOnTargetZero) {
    Driver d("");
    const Report refused[] = {
        EraseReq(0x10000), ChecksumReq(kAppStart, 4), GetPointerReq(), SetPointerReq(kAppStart),
        BlockReq(Pattern(56, 1)), Req(0x11, 0x01) /* ResetDevice */, Req(0x12, 0x05), Req(0x55, 0x00),
        Req(0x10, 0x01, {{4, 1}}) /* SelectTarget past the count */,
    };
    for (const Report& request : refused) {
        const auto answer = d.Ask(Identity::Ap, request);
        ASSERT_TRUE(answer) << int{request[0]} << " " << int{request[1]};
        EXPECT_TRUE(IsRefusalOf(*answer, request)) << int{request[0]} << " " << int{request[1]};
    }
    EXPECT_EQ(d.State().counters.errorAnswers, std::size(refused));
    EXPECT_EQ(d.State().targets[0].writePointer, 0u);
    // FlashWrittenEnd is tested as a boolean here, and false means no flash byte was written.
    EXPECT_FALSE(d.State().targets[0].memory.FlashWrittenEnd());
    EXPECT_EQ(d.State().selectedTarget, 0u);
}

// On the IAP identity, sub-commands 0, 1 and 2 of group 0x10 are refused, and so is EnterIap.
TEST_F(SimKeyboard, IapIdentityRefusesTargetCommands) {
    Driver d("keyboard=iap");
    for (const Report& request : {Req(0x10, 0x00), Req(0x10, 0x01), Req(0x10, 0x02), Req(0x11, 0x00)}) {
        const auto answer = d.Ask(Identity::Iap, request);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(IsRefusalOf(*answer, request)) << int{request[1]};
    }
}

// With targets=3;target=2, only target 2 reports the 16-character name. While a target other than
// 0 is selected, the AP identity carries out flash commands itself.
TEST_F(SimKeyboard, NonzeroTargetsTakeFlashCommandsWithoutASwitch) {
    Driver d("targets=3;target=2");
    // Sub-command 0x02 of group 0x10 answers the target count in bytes 4 to 7. Sub-command 0x01
    // selects the target given in bytes 4 to 7, and 0x00 answers the selected target.
    const auto count = d.Ask(Identity::Ap, Req(0x10, 0x02));
    ASSERT_TRUE(count);
    EXPECT_EQ(Le32(*count, 4), 3u);
    for (uint32_t t = 0; t < 3; ++t) {
        ASSERT_TRUE(d.Ask(Identity::Ap, Req(0x10, 0x01, {{4, t}})));
        const auto selected = d.Ask(Identity::Ap, Req(0x10, 0x00));
        ASSERT_TRUE(selected);
        EXPECT_EQ(Le32(*selected, 4), t);
        const auto info = d.Ask(Identity::Ap, FwInfoReq());
        ASSERT_TRUE(info);
        // The name check is compared with t == 2, so the name must match on target 2 and differ on
        // targets 0 and 1.
        EXPECT_EQ(std::string(info->begin() + 8, info->begin() + 24) == "ORVANE-KS75-HW01", t == 2) << "target " << t;
    }
    // Target 2 is selected: flash commands work on the AP identity and write target 2 only.
    const auto pointer = d.Ask(Identity::Ap, SetPointerReq(kAppStart));
    ASSERT_TRUE(pointer);
    EXPECT_TRUE(EchoesRequest(*pointer, SetPointerReq(kAppStart)));
    const std::vector<uint8_t> data = Pattern(100, 5);
    d.WriteAll(Identity::Ap, kAppStart, data, 56);
    const auto sum = d.Ask(Identity::Ap, ChecksumReq(kAppStart, 100));
    ASSERT_TRUE(sum);
    EXPECT_EQ(Le32(*sum, 4), ExpectedWordSum(data));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), d.State().targets[2].memory.Flash().begin()));
    EXPECT_FALSE(d.State().targets[0].memory.FlashWrittenEnd());
    EXPECT_FALSE(d.State().targets[1].memory.FlashWrittenEnd());
    // Its reset restarts the target only: no answer, the AP identity stays.
    const size_t before = d.host.Count();
    EXPECT_TRUE(d.Send(Identity::Ap, Req(0x11, 0x01)).empty());
    sys::Sleep(1000);
    EXPECT_EQ(d.host.Count(), before);
    EXPECT_TRUE(d.Ask(Identity::Ap, FwInfoReq()));
}

// Each case starts a fresh IAP keyboard, sets the pointer to the case's value, then sends one
// request. A refused request must leave the pointer and flash untouched. The pointer may reach
// kMemorySize but not pass it, a block must be 1 to 60 bytes and end at or before kMemorySize, and
// sub-command 02 of the pointer and erase groups is refused.
TEST_F(SimKeyboard, ChecksWhatRequestsAskFor) {
    struct Case {
        const char* what;
        uint32_t pointer;
        Report request;
        bool refused;
    };
    const Case cases[] = {
        {"pointer past the memory", 0, SetPointerReq(kMemorySize + 1), true},
        {"pointer at the end", 0, SetPointerReq(kMemorySize), false},
        {"block past the end", kMemorySize - 10, BlockReq(Pattern(56, 1)), true},
        {"block at the very end", kMemorySize, BlockReq(Pattern(1, 1)), true},
        {"block that just fits", kMemorySize - 56, BlockReq(Pattern(56, 1)), false},
        {"empty block", kAppStart, Req(0x1F, 0), true},
        {"block of 61 bytes", kAppStart, Req(0x1F, 61), true},
        {"block of 255 bytes", kAppStart, Req(0x1F, 255), true},
        {"pointer sub-command 02", 0, Req(0x1E, 0x02), true},
        {"erase sub-command 02", 0, Req(0x1D, 0x02), true},
    };
    for (const Case& test : cases) {
        Driver d("keyboard=iap");
        // The setup pointer is set through a request, so the case with pointer kMemorySize also
        // shows that the end address is accepted.
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(test.pointer)));
        const auto answer = d.Ask(Identity::Iap, test.request);
        ASSERT_TRUE(answer) << test.what;
        EXPECT_EQ(IsRefusalOf(*answer, test.request), test.refused) << test.what;
        if (test.refused) {
            EXPECT_EQ(d.State().targets[0].writePointer, test.pointer) << test.what;
            EXPECT_FALSE(d.State().targets[0].memory.FlashWrittenEnd()) << test.what;
        }
    }
}

TEST_F(SimKeyboard, ChecksumAndInfoBlocksStayInsideTheMemory) {
    Driver d("keyboard=iap");
    // The six tail bytes are one full word (1) and a partial word (2), which sum to 3.
    ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kMemorySize - 6)));
    const std::vector<uint8_t> tail = {1, 0, 0, 0, 2, 0};
    // The answered pointer is kMemorySize, the address just past the tail.
    ASSERT_EQ(d.WriteBlock(Identity::Iap, tail), kMemorySize);
    struct Case {
        uint32_t start, length, sum;
    };
    // Flash() spans the flash from kAppStart, so its word sum includes the tail and the erased
    // 0xFF bytes before it.
    const auto& flash = d.State().targets[0].memory.Flash();
    const uint32_t wholeFlash = ExpectedWordSum(flash);
    // Counting stops at the memory's end. A start of 0xFFFFFFF0 with length 0xFFFFFFFF would wrap
    // past 2^32 if added, yet it must sum to 0, as must any length starting at kMemorySize.
    const Case cases[] = {
        {kMemorySize - 6, 6, 3},              // a partial last word padded with zero
        {kMemorySize - 6, 0xFFFFFFFF, 3},     // a length past the end counts no bytes beyond it
        {kMemorySize, 4, 0},
        {0xFFFFFFF0, 0xFFFFFFFF, 0},
        {kAppStart, 0x10000, wholeFlash},
        {kAppStart, 0, 0},
    };
    for (const Case& test : cases) {
        const auto answer = d.Ask(Identity::Iap, ChecksumReq(test.start, test.length));
        ASSERT_TRUE(answer);
        EXPECT_EQ(Le32(*answer, 4), test.sum) << test.start << " " << test.length;
    }
    // Info blocks beyond the version area read as erased (sub-command 0xFF is block 223).
    const auto last = d.Ask(Identity::Iap, InfoBlockReq(223));
    ASSERT_TRUE(last);
    EXPECT_TRUE(std::all_of(last->begin() + 4, last->end(), [](uint8_t b) { return b == 0xFF; }));
}

// Each case writes zeros over the first 56 version bytes and over the whole flash, erases with the
// case's count, then measures the run of 0xFF at the flash start and checks version byte 0. By the
// table, 0 erases nothing and kAppStart erases only the version area. 1024 + kAppStart also erases
// the first 0x1400 flash bytes, and 0x10000 or 0xFFFFFFFF erase everything.
TEST_F(SimKeyboard, EraseCountsChooseWhatIsErased) {
    struct Case {
        uint32_t count;
        bool versionErased;
        uint32_t flashErasedBytes;  // from the application start
    };
    const Case cases[] = {
        {1024 * 64, true, 0x10000}, {kAppStart, true, 0},         {1024 + kAppStart, true, 1024 + kAppStart},
        {0, false, 0},              {0xFFFFFFFF, true, 0x10000},
    };
    for (const Case& test : cases) {
        Driver d("keyboard=iap");
        const std::vector<uint8_t> zeros(56, 0);
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(0)));
        d.WriteAll(Identity::Iap, 0, zeros, 56);
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
        const std::vector<uint8_t> flashZeros(0x10000, 0);
        // 0x10000 zeros in blocks of 56 take 1171 requests.
        d.WriteAll(Identity::Iap, kAppStart, flashZeros, 56);
        ASSERT_TRUE(d.Ask(Identity::Iap, EraseReq(test.count)));

        const auto& memory = d.State().targets[0].memory;
        EXPECT_EQ(memory.VersionArea()[0], test.versionErased ? 0xFF : 0x00) << test.count;
        const auto flash = memory.Flash();
        // Erase writes 0xFF and every other byte was zeroed, so the first 0x00 ends the erased
        // run. When all of flash is erased, find returns end, which gives 0x10000.
        const auto firstKept = std::find(flash.begin(), flash.end(), 0x00);
        EXPECT_EQ(static_cast<uint32_t>(firstKept - flash.begin()), test.flashErasedBytes) << test.count;
        EXPECT_TRUE(std::all_of(flash.begin(), firstKept, [](uint8_t b) { return b == 0xFF; })) << test.count;
        EXPECT_TRUE(std::all_of(firstKept, flash.end(), [](uint8_t b) { return b == 0x00; })) << test.count;
    }
}

// Each fault, observed once without it and once with it: the observations differ exactly as the
// fault says.
struct FaultCase {
    // Appended to start as ";fault=" plus this name to build the faulted config.
    const char* fault;
    const char* start;  // the config without the fault
    // Runs the same steps on either keyboard and returns numbers to compare. clean is the result
    // expected without the fault and faulted the result with it.
    std::function<std::vector<int64_t>(Driver&)> observe;
    std::vector<int64_t> clean;
    std::vector<int64_t> faulted;
};

int64_t Answered(Driver& d, Identity identity, const Report& request) {
    // 1 if any report came back, 0 if none.
    return d.Ask(identity, request).has_value() ? 1 : 0;
}

// Writes 100 bytes at the application start and asks for their checksum three times; the sums.
std::vector<uint32_t> ThreeChecksums(Driver& d, uint32_t* right) {
    const std::vector<uint8_t> data = Pattern(100, 11);
    EXPECT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
    d.WriteAll(Identity::Iap, kAppStart, data, 56);
    *right = ExpectedWordSum(data);
    std::vector<uint32_t> sums;
    for (int i = 0; i < 3; ++i) {
        const auto answer = d.Ask(Identity::Iap, ChecksumReq(kAppStart, 100));
        // A missing answer counts as a sum of 0, so the vector always holds three entries.
        sums.push_back(answer ? Le32(*answer, 4) : 0);
    }
    return sums;
}

// Reads block 0 before any version write, then writes a 60-byte record and reads it back three
// times: whether each read-back equals what was written.
std::vector<int64_t> VersionReadbacks(Driver& d) {
    std::vector<int64_t> seen;
    const auto before = d.Ask(Identity::Iap, InfoBlockReq(0));
    // Before any write, block 0 starts with the word 10, the byte length of the starting "1.1.0"
    // text.
    seen.push_back(before && Le32(*before, 4) == 10 ? 1 : 0);
    const std::vector<uint8_t> record = Pattern(60, 21);
    // An erase count of kAppStart erases only the version area, so the record can replace the
    // starting text.
    EXPECT_TRUE(d.Ask(Identity::Iap, EraseReq(kAppStart)));
    EXPECT_TRUE(d.Ask(Identity::Iap, SetPointerReq(0)));
    d.WriteAll(Identity::Iap, 0, record, 56);
    for (int i = 0; i < 3; ++i) {
        const auto block = d.Ask(Identity::Iap, InfoBlockReq(0));
        // The 60-byte record fills exactly one info block.
        seen.push_back(block && std::equal(block->begin() + 4, block->end(), record.begin()) ? 1 : 0);
    }
    return seen;
}

// Each entry gives the fault name, the config without the fault, the steps, and the expected
// results without and with the fault.
const FaultCase kFaultCases[] = {
    {"drop-answer-once", "",
     [](Driver& d) {
         // The AP info request is answered either way. With the fault, the first IAP
         // GetWritePointer gets no answer and the second does.
         std::vector<int64_t> seen{Answered(d, Identity::Ap, FwInfoReq())};
         EXPECT_TRUE(d.SwitchToIap());
         seen.push_back(Answered(d, Identity::Iap, GetPointerReq()));
         seen.push_back(Answered(d, Identity::Iap, GetPointerReq()));
         return seen;
     },
     {1, 1, 1}, {1, 0, 1}},
    {"drop-answers", "keyboard=iap",
     [](Driver& d) {
         // Requests still act: the pointer set without an answer is there.
         int64_t answers = Answered(d, Identity::Iap, FwInfoReq()) + Answered(d, Identity::Iap, SetPointerReq(0x1234)) +
                           Answered(d, Identity::Iap, GetPointerReq());
         // The total is 3 answers without the fault and 0 with it, while the pointer becomes
         // 0x1234 either way.
         return std::vector<int64_t>{answers, d.State().targets[0].writePointer};
     },
     {3, 0x1234}, {0, 0x1234}},
    {"wrong-pointer-once", "keyboard=iap",
     [](Driver& d) {
         EXPECT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
         const std::vector<uint8_t> block(56, 0x11);
         // Pointers are taken relative to kAppStart: 56, then 112 without the fault.
         const int64_t first = d.WriteBlock(Identity::Iap, block) - int64_t{kAppStart};
         const int64_t second = d.WriteBlock(Identity::Iap, block) - int64_t{kAppStart};
         const auto flash = d.State().targets[0].memory.Flash();
         // With the fault, the first answer reports offset 0 and the second block lands over the
         // first, so byte 56 stays erased at 0xFF. Without it, the two blocks are stored end to
         // end.
         return std::vector<int64_t>{first, second, flash[0], flash[56]};
     },
     {56, 112, 0x11, 0x11}, {0, 56, 0x11, 0xFF}},
    {"checksum-once", "keyboard=iap",
     [](Driver& d) {
         uint32_t right = 0;
         std::vector<int64_t> seen;
         for (uint32_t sum : ThreeChecksums(d, &right)) {
             // 1 where a sum matches the data: with checksum-once only the first sum is wrong.
             seen.push_back(sum == right);
         }
         return seen;
     },
     {1, 1, 1}, {0, 1, 1}},
    {"checksum-twice-same", "keyboard=iap",
     [](Driver& d) {
         uint32_t right = 0;
         const auto sums = ThreeChecksums(d, &right);
         // With checksum-twice-same, the first two sums equal each other but are wrong, and the
         // third is right.
         return std::vector<int64_t>{sums[0] == sums[1], sums[0] == right, sums[2] == right};
     },
     {1, 1, 1}, {1, 0, 1}},
    {"checksum-always", "keyboard=iap",
     [](Driver& d) {
         uint32_t right = 0;
         const auto sums = ThreeChecksums(d, &right);
         // The set's size counts distinct sums: 1 when all three agree and 3 when all differ.
         return std::vector<int64_t>{sums[0] == right, sums[1] == right, sums[2] == right,
                                     static_cast<int64_t>(std::set<uint32_t>(sums.begin(), sums.end()).size())};
     },
     {1, 1, 1, 1}, {0, 0, 0, 3}},
    {"version-readback-once", "keyboard=iap", VersionReadbacks, {1, 1, 1, 1}, {1, 0, 1, 1}},
    {"version-readback-always", "keyboard=iap", VersionReadbacks, {1, 1, 1, 1}, {1, 0, 0, 0}},
    {"refuse-iap", "",
     [](Driver& d) {
         // Without the fault, EnterIap gets no answer, the IAP identity plugs and the AP identity
         // stops answering. With it, EnterIap gets a refusal, no IAP plug comes and the AP
         // identity still answers.
         const Report enterIap = Req(0x11, 0x00);
         const auto answer = d.Ask(Identity::Ap, enterIap);
         // 1000 program ms is twice the 500 ms switch delay.
         sys::Sleep(1000);
         const auto events = d.host.Events();
         const bool iapPlugged = std::any_of(events.begin(), events.end(), [](const HostEvent& e) {
             return e.kind == Kind::Plug && e.identity == Identity::Iap;
         });
         return std::vector<int64_t>{answer && IsRefusalOf(*answer, enterIap), iapPlugged,
                                     Answered(d, Identity::Ap, FwInfoReq())};
     },
     {0, 1, 0}, {1, 0, 1}},
    {"never-returns", "",
     [](Driver& d) {
         EXPECT_TRUE(d.Send(Identity::Ap, Req(0x11, 0x00)).empty());
         // WaitFor without a start index searches every recorded event.
         const bool apGone = d.host.WaitFor(Kind::Unplug, Identity::Ap) >= 0;
         // Without the fault the IAP identity plugs within this wait. With it, only the plug from
         // Connect is counted.
         sys::Sleep(1500);
         int64_t plugs = 0;
         for (const HostEvent& e : d.host.Events()) {
             plugs += e.kind == Kind::Plug;
         }
         return std::vector<int64_t>{apGone, plugs};  // the first plug is the AP's at Connect
     },
     {1, 2}, {1, 1}},
    {"target-refuses-flash", "targets=2",
     [](Driver& d) {
         // 1 when GetWritePointer is answered without a refusal, which shows the AP identity takes
         // flash commands on the selected target.
         const auto takesFlash = [&] {
             const auto answer = d.Ask(Identity::Ap, GetPointerReq());
             return static_cast<int64_t>(answer && !IsRefusalOf(*answer, GetPointerReq()));
         };
         // Selects target 1 of the two.
         EXPECT_TRUE(d.Ask(Identity::Ap, Req(0x10, 0x01, {{4, 1}})));
         const int64_t before = takesFlash();
         // The switch of a target other than 0 keeps the AP identity; the refusal lasts.
         EXPECT_TRUE(d.Send(Identity::Ap, Req(0x11, 0x00)).empty());
         sys::Sleep(1000);
         return std::vector<int64_t>{before, takesFlash(), Answered(d, Identity::Ap, FwInfoReq())};
     },
     {1, 1, 1}, {0, 0, 1}},
    {"unplug-during-write", "keyboard=iap",
     [](Driver& d) {
         EXPECT_TRUE(d.Ask(Identity::Iap, EraseReq(0x10000)));
         EXPECT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
         const std::vector<uint8_t> block(56, 0x22);
         int64_t unanswered = -1;
         // The loop stops at the first unanswered block. 600 blocks of 56 are 33600 bytes, inside
         // the 0x10000 flash, so without the fault every block is answered.
         for (int i = 0; i < 600 && unanswered < 0; ++i) {
             if (d.WriteBlock(Identity::Iap, block) == kNoAnswer) {
                 unanswered = i;
             }
         }
         sys::Sleep(1500);
         const auto events = d.host.Events();
         const bool apBack = std::any_of(events.begin(), events.end(), [](const HostEvent& e) {
             return e.kind == Kind::Plug && e.identity == Identity::Ap;
         });
         // Back in AP mode it reports the old firmware: APInfo 1.1.0.
         int64_t apVersion = -1;
         if (apBack) {
             const auto apInfoBlock = d.Ask(Identity::Ap, Req(0x12, 0x01));
             const auto apInfo = apInfoBlock ? d.Ask(Identity::Ap, InfoBlockReq(Le16(*apInfoBlock, 6))) : std::nullopt;
             // Packs the version as major * 10000 + minor * 100 + patch, so 1, 1, 0 gives 10100.
             // -2 marks an AP info that got no answer.
             apVersion = apInfo ? (*apInfo)[6] * 10000 + (*apInfo)[7] * 100 + Le32(*apInfo, 8) : -2;
         }
         return std::vector<int64_t>{unanswered, apBack, apVersion};
     },
     // 49152 / 2 bytes for layout 0x0409: the 439th block of 56 crosses them.
     {-1, 0, -1}, {438, 1, 10100}},
    {"weak-bit-once", "keyboard=iap",
     [](Driver& d) {
         // Each pass's write is answered as written. With the fault, the bytes stored on the first
         // pass differ from the data, and the second pass stores them right.
         const std::vector<uint8_t> data = Pattern(56, 0x40);
         std::vector<int64_t> seen;
         for (int pass = 0; pass < 2; ++pass) {
             EXPECT_TRUE(d.Ask(Identity::Iap, EraseReq(0x10000)));
             EXPECT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
             EXPECT_EQ(d.WriteBlock(Identity::Iap, data), kAppStart + data.size());  // answered as written
             const auto flash = d.State().targets[0].memory.Flash();
             seen.push_back(std::equal(data.begin(), data.end(), flash.begin()));
         }
         return seen;
     },
     {1, 1}, {0, 1}},
    {"noise", "keyboard=iap",
     [](Driver& d) {
         const Report request = GetPointerReq();
         const auto reports = d.Send(Identity::Iap, request);
         int64_t echoes = 0;
         for (const Report& r : reports) {
             echoes += EchoesRequest(r, request);
         }
         // Without the fault, one report comes back. With noise, three come in the same call, the
         // first starting 01 00 and only the last echoing the request.
         const int64_t unrelatedFirst = !reports.empty() && reports[0][0] == 0x01 && reports[0][1] == 0x00;
         const int64_t answerLast = !reports.empty() && EchoesRequest(reports.back(), request);
         return std::vector<int64_t>{static_cast<int64_t>(reports.size()), echoes, unrelatedFirst, answerLast};
     },
     {1, 1, 0, 1}, {3, 1, 1, 1}},
};

// Each fault gets two fresh keyboards, each in its own block, so the first is disconnected and
// destroyed before the second is built.
TEST_F(SimKeyboard, EachFaultChangesWhatItNames) {
    for (const FaultCase& test : kFaultCases) {
        SCOPED_TRACE(test.fault);
        {
            Driver clean(test.start);
            EXPECT_EQ(test.observe(clean), test.clean) << "without the fault";
        }
        {
            // An empty start gives ";fault=NAME" with a leading separator, which the config parser
            // has to accept or the Driver's parse check fails.
            Driver faulted(std::string(test.start) + ";fault=" + test.fault);
            EXPECT_EQ(test.observe(faulted), test.faulted) << "with the fault";
        }
    }
}

// The unplug fires when the written bytes reach a size set by the layout, and the count is of full
// 56-byte blocks answered before it. For 0x0409, 49152 / 2 = 24576: 438 * 56 = 24528 stays below
// that, while block 439 ends at 24584, past it.
TEST_F(SimKeyboard, UnplugDuringWriteHitsHalfTheImageOfTheLayout) {
    struct Case {
        const char* layout;
        uint32_t blocksAnswered;  // blocks of 56 before the unanswered one
    };
    const Case cases[] = {{"0x0409", 438}, {"0x0407", 365}, {"0x040C", 292}, {"0x0411", 292}};
    for (const Case& test : cases) {
        Driver d(std::string("keyboard=iap;fault=unplug-during-write;layout=") + test.layout);
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
        const std::vector<uint8_t> block(56, 0x33);
        uint32_t answered = 0;
        // The bound of 1000 stops the loop if no block ever goes unanswered.
        while (answered < 1000 && d.WriteBlock(Identity::Iap, block) != kNoAnswer) {
            ++answered;
        }
        EXPECT_EQ(answered, test.blocksAnswered) << test.layout;
    }
}

TEST_F(SimKeyboard, DumpHoldsTheWrittenBytes) {
    // The run's random seed plus the time in microseconds keeps this directory apart from other
    // runs'.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kestrel-sim-dump-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + std::to_string(sys::NowMicros()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "flash.bin").string();
    auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        EXPECT_TRUE(in.good()) << file;
        // Reads a whole file as bytes. A missing file fails the check and reads as empty.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    {
        // Nothing written yet: both files empty.
        Driver d("keyboard=iap;dump=" + path);
        // WriteDump writes the flash to path and the version area to path + ".ver".
        ASSERT_TRUE(d.Keyboard().WriteDump());
        EXPECT_TRUE(read(path).empty());
        EXPECT_TRUE(read(path + ".ver").empty());
    }
    {
        Driver d("keyboard=iap;dump=" + path);
        const std::vector<uint8_t> first = Pattern(100, 1);
        const std::vector<uint8_t> second = Pattern(10, 2);
        const std::vector<uint8_t> version = Pattern(30, 3);
        // Erasing the version area lets the 30-byte record below replace the starting text.
        ASSERT_TRUE(d.Ask(Identity::Iap, EraseReq(kAppStart)));  // the version text it starts with
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart + 200)));
        // The later block is written first, showing that the dump reaches the highest byte written
        // whatever the order of writes.
        d.WriteAll(Identity::Iap, kAppStart + 200, second, 56);
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
        d.WriteAll(Identity::Iap, kAppStart, first, 56);
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(0)));
        d.WriteAll(Identity::Iap, 0, version, 56);
        ASSERT_TRUE(d.Keyboard().WriteDump());

        // The expected flash dump from kAppStart: the 100 bytes, erased 0xFF up to offset 200,
        // then the 10 bytes written there, 210 bytes in all.
        std::vector<uint8_t> expected = first;
        expected.resize(200, 0xFF);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(read(path), expected);
        EXPECT_EQ(read(path + ".ver"), version);
    }
    {
        Driver d("keyboard=iap");
        // WriteDump fails without dump=, and it also fails when the dump's directory does not
        // exist.
        EXPECT_FALSE(d.Keyboard().WriteDump());
        Driver unwritable("keyboard=iap;dump=" + (dir / "missing" / "flash.bin").string());
        EXPECT_FALSE(unwritable.Keyboard().WriteDump());
    }
    std::filesystem::remove_all(dir);
}

TEST_F(SimKeyboard, DisconnectStopsAPendingSwitchAtOnce) {
    // At scale 1 the 500 ms switch delay is real, so a Disconnect that waited for it would exceed
    // the 300 ms bound.
    sys::SetTimeScale(1);  // the switch is 500 real ms away
    Driver d("");
    EXPECT_TRUE(d.Send(Identity::Ap, Req(0x11, 0x00)).empty());
    const auto started = std::chrono::steady_clock::now();
    d.Keyboard().Disconnect();
    const auto took = std::chrono::steady_clock::now() - started;
    sys::SetTimeScale(100);
    EXPECT_LT(took, std::chrono::milliseconds(300));

    const size_t atDisconnect = d.host.Count();
    // 1000 program ms, long after the switch would have fired.
    sys::Sleep(1000);
    const auto events = d.host.Events();
    EXPECT_EQ(events.size(), atDisconnect);  // no host call after Disconnect returned
    int unplugs = 0;
    for (const HostEvent& e : events) {
        EXPECT_FALSE(e.kind == Kind::Plug && e.identity == Identity::Iap);
        unplugs += e.kind == Kind::Unplug;
    }
    EXPECT_EQ(unplugs, 1);  // the AP, by the switch or by Disconnect, once
    // After Disconnect no identity is plugged, so the AP request is ignored.
    EXPECT_TRUE(d.Send(Identity::Ap, FwInfoReq()).empty());
}

// Four threads send 200 firmware info requests each, even threads to AP and odd ones to IAP, while
// the main thread switches. Each request either reaches a plugged identity and is answered, or is
// ignored.
TEST_F(SimKeyboard, AnswersRequestsFromSeveralThreadsWhileSwitching) {
    Driver d("");
    constexpr int kThreads = 4;
    constexpr int kRequests = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&d, t] {
            const Identity identity = t % 2 == 0 ? Identity::Ap : Identity::Iap;
            for (int i = 0; i < kRequests; ++i) {
                d.Keyboard().HandleRequest(identity, FwInfoReq());
            }
        });
    }
    // Requests before the AP unplug find the AP identity, those after the IAP plug find IAP, and
    // those in between are ignored.
    d.Keyboard().HandleRequest(Identity::Ap, Req(0x11, 0x00));  // switch while they write
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Waiting for the IAP plug before Disconnect means the switch finished, so the counters are
    // final when read.
    ASSERT_GE(d.host.WaitFor(Kind::Plug, Identity::Iap), 0);
    d.Keyboard().Disconnect();
    const sim::Counters& counters = d.State().counters;
    size_t answers = 0;
    for (const HostEvent& e : d.host.Events()) {
        answers += e.kind == Kind::Deliver;
    }
    // Every request was either answered once or ignored by an absent identity.
    EXPECT_EQ(counters.requests[0] + counters.requests[1] + counters.ignoredRequests, kThreads * kRequests + 1u);
    // The host saw exactly the answers the keyboard counted.
    EXPECT_EQ(answers, counters.answers);
    EXPECT_EQ(counters.answers, counters.requests[0] + counters.requests[1] - 1);  // EnterIap has no answer
}

TEST_F(SimKeyboard, ShortAndLongRequestsAreReadAsOneReport) {
    Driver d("keyboard=iap");
    // Bytes 4 and 5 are 00 20, read little-endian as 0x2000. The bytes the short request lacks
    // read as zero.
    const std::vector<uint8_t> shortRequest = {0x1E, 0x01, 0x00, 0x00, 0x00, 0x20};  // SetWritePointer 0x2000
    // An all-zero report is group 0, sub-command 0. It is refused but still answered, and it is
    // the first of the four counted requests.
    ASSERT_TRUE(d.Ask(Identity::Iap, Report{}));  // all zero: refused, answered
    d.Keyboard().HandleRequest(Identity::Iap, shortRequest);
    EXPECT_EQ(d.State().targets[0].writePointer, 0x2000u);
    std::vector<uint8_t> longRequest(100, 0);
    longRequest[0] = 0x1E;
    longRequest[1] = 0x01;
    // Byte 5 = 0x30 gives 0x3000. Bytes past a Report's length do not stop the request being
    // carried out.
    longRequest[5] = 0x30;
    d.Keyboard().HandleRequest(Identity::Iap, longRequest);
    EXPECT_EQ(d.State().targets[0].writePointer, 0x3000u);
    // Even an empty request is counted: the zero report, the short, the long and this one make
    // four in requests[1].
    d.Keyboard().HandleRequest(Identity::Iap, std::span<const uint8_t>{});
    EXPECT_EQ(d.State().counters.requests[1], 4u);
}

} // namespace

namespace {

// NOR flash: only an erased byte takes a value; a second write ANDs into what is there.
TEST_F(SimKeyboard, WritesOnlyClearBits) {
    struct Case {
        const char* what;
        bool eraseBetween;
        std::vector<uint8_t> first, second, stored;
    };
    // For "another block over it": 0x0F & 0x12 = 0x02, 0xF0 & 0x34 = 0x30, 0x00 & 0x56 = 0x00 and
    // 0xAA & 0x78 = 0x28.
    const Case cases[] = {
        {"erased between the writes", true, {0x0F, 0xF0, 0x00, 0xAA}, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}},
        {"the same block twice", false, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}},
        {"another block over it", false, {0x0F, 0xF0, 0x00, 0xAA}, {0x12, 0x34, 0x56, 0x78}, {0x02, 0x30, 0x00, 0x28}},
    };
    for (const Case& test : cases) {
        Driver d("keyboard=iap");
        ASSERT_TRUE(d.Ask(Identity::Iap, EraseReq(0x10000)));
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
        // Blocks of 4 bytes, so the whole case fits in one request.
        d.WriteAll(Identity::Iap, kAppStart, test.first, 4);
        if (test.eraseBetween) {
            ASSERT_TRUE(d.Ask(Identity::Iap, EraseReq(0x10000)));
        }
        ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(kAppStart)));
        d.WriteAll(Identity::Iap, kAppStart, test.second, 4);
        const auto sum = d.Ask(Identity::Iap, ChecksumReq(kAppStart, 4));
        ASSERT_TRUE(sum);
        // The checksum answer must reflect the stored ANDed bytes, not the bytes last sent.
        EXPECT_EQ(Le32(*sum, 4), ExpectedWordSum(test.stored)) << test.what;
        const auto flash = d.State().targets[0].memory.Flash();
        EXPECT_TRUE(std::equal(test.stored.begin(), test.stored.end(), flash.begin())) << test.what;
    }
    // The version area the keyboard starts with holds its version text: a record written over it
    // without an erase reads back wrong, after the erase right.
    Driver d("keyboard=iap");
    const std::vector<uint8_t> record = Pattern(60, 5);
    ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(0)));
    // One 60-byte block, the largest one request holds.
    d.WriteAll(Identity::Iap, 0, record, 60);
    auto block = d.Ask(Identity::Iap, InfoBlockReq(0));
    ASSERT_TRUE(block);
    // Without an erase, the record is ANDed into the starting text, so the read-back differs from
    // it.
    EXPECT_FALSE(std::equal(block->begin() + 4, block->end(), record.begin()));
    ASSERT_TRUE(d.Ask(Identity::Iap, EraseReq(kAppStart)));
    ASSERT_TRUE(d.Ask(Identity::Iap, SetPointerReq(0)));
    d.WriteAll(Identity::Iap, 0, record, 60);
    block = d.Ask(Identity::Iap, InfoBlockReq(0));
    ASSERT_TRUE(block);
    EXPECT_TRUE(std::equal(block->begin() + 4, block->end(), record.begin()));
}

// Returns a copy with one byte changed, used to put a stray byte where a command has no field.
Report WithByte(Report request, size_t offset, uint8_t value) {
    request[offset] = value;
    return request;
}

// What a real keyboard would not take: stray bytes outside the command's fields, a report id other
// than the declared one, a request sooner than 3 ms after the one before. Strict: not carried out,
// not answered; otherwise carried out. Counted either way.
TEST_F(SimKeyboard, StrictKeyboardRefusesWhatARealOneWouldNot) {
    struct Case {
        const char* what;
        const char* config;
        uint8_t reportId;
        bool tooSoon;
        Report request;
        sim::StrictCounts counts;  // requests, padding, report id, pacing
    };
    const Report block = BlockReq(Pattern(20, 4));
    const Case cases[] = {
        {"clean SetWritePointer", "", 0, false, SetPointerReq(0x2000), {0, 0, 0, 0}},
        {"clean block of 20 bytes", "", 0, false, block, {0, 0, 0, 0}},
        {"clean block of 60 bytes", "", 0, false, BlockReq(Pattern(60, 4)), {0, 0, 0, 0}},
        {"clean erase", "", 0, false, EraseReq(0x10000), {0, 0, 0, 0}},
        {"clean checksum", "", 0, false, ChecksumReq(kAppStart, 8), {0, 0, 0, 0}},
        {"numbered reports, right id", "report-id=3", 3, false, SetPointerReq(0x2000), {0, 0, 0, 0}},
        {"byte 2 set", "", 0, false, WithByte(SetPointerReq(0x2000), 2, 1), {1, 1, 0, 0}},
        {"byte 3 set", "", 0, false, WithByte(SetPointerReq(0x2000), 3, 0x80), {1, 1, 0, 0}},
        {"byte 8 after the pointer", "", 0, false, WithByte(SetPointerReq(0x2000), 8, 1), {1, 1, 0, 0}},
        {"last byte", "", 0, false, WithByte(SetPointerReq(0x2000), 63, 1), {1, 1, 0, 0}},
        {"byte after a block's data", "", 0, false, WithByte(block, 24, 0xFF), {1, 1, 0, 0}},
        {"erase bytes 4-7 not zero", "", 0, false, WithByte(EraseReq(0x10000), 4, 1), {1, 1, 0, 0}},
        {"GetFWInfo with an argument", "", 0, false, WithByte(FwInfoReq(), 4, 1), {1, 1, 0, 0}},
        {"report id 1 to a keyboard without ids", "", 1, false, SetPointerReq(0x2000), {1, 0, 1, 0}},
        {"report id 0 to a numbered keyboard", "report-id=3", 0, false, SetPointerReq(0x2000), {1, 0, 1, 0}},
        {"right after the previous request", "", 0, true, SetPointerReq(0x2000), {1, 0, 0, 1}},
        {"everything at once", "", 2, true, WithByte(SetPointerReq(0x2000), 40, 7), {1, 1, 1, 1}},
    };
    sys::SetTimeScale(1);  // a request right after another is well within 3 real ms
    for (const bool strict : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.what) + (strict ? ", strict" : ", lenient"));
            Driver d(std::string("keyboard=iap;strict=") + (strict ? "1;" : "0;") + test.config);
            // The declared id comes from the config: report-id=3 gives 3. The first request uses
            // it, so that request is never counted.
            const uint8_t declared = d.Keyboard().GetConfig().reportId;
            // This first request sets the pointer to kAppStart and gives the pacing check a
            // previous request.
            d.Keyboard().HandleRequest(Identity::Iap, declared, SetPointerReq(kAppStart));
            if (!test.tooSoon) {
                // 4 ms at scale 1 is past the 3 ms pacing minimum.
                sys::Sleep(4);
            }
            const size_t before = d.host.Count();
            d.Keyboard().HandleRequest(Identity::Iap, test.reportId, test.request);
            // In strict mode a request that breaks any rule is refused. In lenient mode it is
            // carried out and still counted.
            const bool refused = strict && test.counts.requests != 0;
            // The one event expected is the answer, unless the request was refused.
            EXPECT_EQ(d.host.Count() - before, refused ? 0u : 1u);
            const uint32_t pointer = d.State().targets[0].writePointer;
            if (refused) {
                EXPECT_EQ(pointer, kAppStart);
            } else if (test.request[0] == 0x1E) {
                EXPECT_EQ(pointer, 0x2000u);
            }
            const sim::StrictCounts& counts = d.State().counters.strict;
            EXPECT_EQ(counts.requests, test.counts.requests);
            EXPECT_EQ(counts.padding, test.counts.padding);
            EXPECT_EQ(counts.reportId, test.counts.reportId);
            EXPECT_EQ(counts.pacing, test.counts.pacing);
        }
    }
    sys::SetTimeScale(100);
}

// Pacing is program time: 3 ms at time-scale 100 are 30 real microseconds.
TEST_F(SimKeyboard, PacingFollowsTheTimeScale) {
    Driver d("keyboard=iap;strict=1");
    for (int i = 0; i < 20; ++i) {
        // Each 3-program-ms sleep keeps the next request at the minimum spacing, so strict mode
        // counts none.
        sys::Sleep(3);
        ASSERT_TRUE(d.Ask(Identity::Iap, GetPointerReq())) << i;
    }
    EXPECT_EQ(d.State().counters.strict.requests, 0u);
}

// delay=KIND:MS holds the answers of that kind back for MS program milliseconds, the others not;
// an answer still held when the identity restarts is never delivered.
TEST_F(SimKeyboard, AnswerDelaysPerCommandKind) {
    Driver d("keyboard=iap;delay=erase:3000,set-pointer:1000");
    const int64_t start = sys::NowMillis();
    // Delayed answers arrive after Send returns, so Send sees nothing for erase and set-pointer.
    EXPECT_TRUE(d.Send(Identity::Iap, EraseReq(0x10000)).empty());
    EXPECT_TRUE(d.Send(Identity::Iap, SetPointerReq(kAppStart)).empty());
    EXPECT_TRUE(d.Ask(Identity::Iap, GetPointerReq()));  // not delayed: answered at once
    // The delay holds back only the answer: the pointer is already set.
    EXPECT_EQ(d.State().targets[0].writePointer, kAppStart);  // carried out at once
    // 3500 program ms lets the 3000 ms erase answer arrive.
    sys::Sleep(3500);
    const auto events = d.host.Events();
    std::vector<std::pair<uint8_t, int64_t>> answers;  // group, sub, program ms after the start
    for (const HostEvent& e : events) {
        if (e.kind == Kind::Deliver) {
            // Packs the group's low four bits with the sub-command: 0x1E << 4 = 0x1E0 truncates to
            // 0xE0, so sub-commands 0 and 1 give 0xE0 and 0xE1, and erase gives 0xD0.
            answers.emplace_back(static_cast<uint8_t>(e.report[0] << 4 | e.report[1]), e.atMillis - start);
        }
    }
    // Answers arrive in the order of their delays: the undelayed one, then 1000 ms, then 3000 ms.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].first, 0xE0);  // GetWritePointer
    EXPECT_LT(answers[0].second, 500);
    EXPECT_EQ(answers[1].first, 0xE1);  // SetWritePointer
    EXPECT_GE(answers[1].second, 1000);
    EXPECT_LT(answers[1].second, 2500);
    EXPECT_EQ(answers[2].first, 0xD0);  // EraseFlash
    EXPECT_GE(answers[2].second, 3000);

    // A checksum answer held for 1000 ms must be dropped when the reset restarts the identity.
    Driver restarting("keyboard=iap;delay=checksum:1000");
    EXPECT_TRUE(restarting.Send(Identity::Iap, ChecksumReq(kAppStart, 4)).empty());
    EXPECT_TRUE(restarting.Send(Identity::Iap, Req(0x11, 0x01)).empty());  // ResetDevice
    // The AP plug shows the reset finished, and the further 1500 ms pass the 1000 ms delay.
    ASSERT_GE(restarting.host.WaitFor(Kind::Plug, Identity::Ap), 0);
    sys::Sleep(1500);
    for (const HostEvent& e : restarting.host.Events()) {
        EXPECT_NE(e.kind, Kind::Deliver);
    }
}

// Numbered reports: requests with the declared id are taken; PATH.strict counts the others.
TEST_F(SimKeyboard, StrictCountFileBesideTheDump) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kestrel-sim-strict-" + std::to_string(sys::NowMicros()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "flash.bin").string();
    {
        Driver d("keyboard=iap;strict=1;report-id=5;dump=" + path);
        // The scale is set to 1 after construction, so the 4 ms sleeps are real milliseconds and
        // back-to-back requests break pacing.
        sys::SetTimeScale(1);
        // Id 5 is the declared id, so this request is carried out and answered.
        d.Keyboard().HandleRequest(Identity::Iap, 5, GetPointerReq());
        sys::Sleep(4);
        // Id 0 differs from the declared 5, so this request is counted under report-id.
        d.Keyboard().HandleRequest(Identity::Iap, 0, GetPointerReq());
        sys::Sleep(4);
        // Byte 9 lies past GetWritePointer's field, so it counts as padding.
        d.Keyboard().HandleRequest(Identity::Iap, 5, WithByte(GetPointerReq(), 9, 1));
        // Sent with no sleep after the previous request, so it breaks pacing.
        d.Keyboard().HandleRequest(Identity::Iap, 5, GetPointerReq());
        sys::SetTimeScale(100);
        ASSERT_TRUE(d.Keyboard().WriteDump());
        // Only the first of the four requests was carried out and answered.
        EXPECT_EQ(d.State().counters.answers, 1u);
    }
    std::ifstream in(path + ".strict");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The first line is the number of refused requests, then each rule follows with its count.
    // WriteDump writes the file as PATH.strict.
    EXPECT_EQ(text, "3\npadding 1\nreport-id 1\npacing 1\n");
    std::filesystem::remove_all(dir);
}

} // namespace
