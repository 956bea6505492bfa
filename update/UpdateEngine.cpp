// The update engine: information query, image selection, version rule and the update run.
#include "update/UpdateEngine.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "device/CUSBDriver.h"
#include "package/WordSum.h"
#include "sys/ByteOrder.h"
#include "sys/Clock.h"
#include "sys/SupportLog.h"

namespace kestrel {

namespace {

constexpr uint32_t kVerLengthNone = 0xFFFFFFFFu;
constexpr size_t kVerTextOffset = 4;
constexpr size_t kVerTextMaxBytes = device::kInfoBlockBytes - kVerTextOffset;  // 56
// Preset into the pointer before GetWritePointer, so a query that leaves it untouched matches only
// an address of 0xFFFFFFFF.
constexpr uint32_t kPointerQuery = 0xFFFFFFFFu;
// The strip's share of the run: the image's blocks fill 10 to 80 percent, the version record's
// blocks 80 to 100.
constexpr int kImageProgressStart = 10;
constexpr int kImageProgressSpan = 70;
constexpr int kVersionProgressStart = 80;
constexpr int kVersionProgressSpan = 20;
constexpr int kImageCount = static_cast<int>(package::kImageCount);

bool Ok(int result) { return result == device::kCommandOk; }

bool IsImageIndex(int sel) { return sel >= 0 && sel < kImageCount; }

// Uppercase hex without leading zeros, e.g. 255 becomes "0xFF"; 16 chars hold any 32-bit value
// with its prefix.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Support log: one step of the run with the number of tries it took.
void LogStep(const std::string& step, bool ok, int tries) {
    // The message is only built when the support log is on.
    if (sys::SupportLogEnabled()) {
        sys::SupportLog("phase", step + (ok ? " ok" : " failed") + " after " + std::to_string(tries) +
                                     (tries == 1 ? " try" : " tries"));
    }
}

void LogPhase(const std::string& text) {
    sys::SupportLog("phase", text);
}

} // namespace

// Returns an empty text when the text bytes after the length are all 0xFF or the length says none.
// The length is in bytes, capped at 56, and read as little-endian UTF-16 units up to the first
// zero; an odd length drops its last byte, e.g. 11 gives 5 units.
std::u16string CurrentVersionText(const device::VerInfo& verInfo) {
    const uint32_t length = sys::ReadLe32(verInfo, 0);
    const bool allFF = std::all_of(verInfo.begin() + kVerTextOffset, verInfo.begin() + kVerTextOffset + kVersionTextBytes,
                                   [](uint8_t b) { return b == 0xFF; });
    if (allFF || length == kVerLengthNone) {
        return {};
    }
    const size_t bytes = std::min<size_t>(length, kVerTextMaxBytes);
    std::u16string text;
    for (size_t offset = 0; offset + 2 <= bytes; offset += 2) {
        const char16_t unit = sys::ReadLe16(verInfo, kVerTextOffset + offset);
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

// Calls `attempt` up to m_nRetry times and stops at the first success; after each failure, the
// last one included, it sleeps pauseMs. With m_nRetry at zero or below it returns false without
// trying.
template <typename Attempt>
bool CUpdateEngine::Attempts(uint32_t pauseMs, Attempt&& attempt) {
    for (int i = 0; i < m_state.m_nRetry; ++i) {
        if (attempt()) {
            return true;
        }
        sys::Sleep(pauseMs);
    }
    return false;
}

void CUpdateEngine::GetInfo(IUpdateChannel& channel) {
    // Set first so that every early return below leaves the failed-info marker; only SelectImage,
    // reached after all three reads succeed, replaces it.
    m_state.m_nSelImage = kSelInfoFailed;

    device::FWInfo fwInfo = m_state.FwInfo();
    int tries = 0;
    const bool infoRead = Attempts(kInfoRetryPauseMs, [&] {
        ++tries;
        return Ok(channel.GetFWInfo(fwInfo));
    });
    LogStep("get info: firmware information", infoRead, tries);
    if (!infoRead) {
        // The firmware information is stored even after a failed read, with whatever the channel
        // left in it.
        m_state.StoreFwInfo(fwInfo);
        return;
    }
    m_state.StoreFwInfo(fwInfo);

    tries = 0;
    const bool verRead = Attempts(kInfoRetryPauseMs, [&] {
        ++tries;
        device::VerInfo buffer{};
        const bool ok = Ok(channel.ReadInfoBlock(0, buffer));
        m_state.StoreVerInfo(buffer);  // also after a failed read, which leaves zeros
        return ok;
    });
    LogStep("get info: version block", verRead, tries);
    if (!verRead) {
        return;
    }

    // Starts from the stored block, so when every try fails StoreApInfo below stores what the last
    // try left.
    device::APInfo apInfo = m_state.ApInfoBlock();
    tries = 0;
    const bool apRead = Attempts(kInfoRetryPauseMs, [&] {
        ++tries;
        uint32_t block = 0;
        // Each try asks again for the block number before reading it, so both steps are retried
        // together.
        return Ok(channel.GetAPInfoBlock(block)) && Ok(channel.ReadInfoBlock(block, apInfo));
    });
    m_state.StoreApInfo(apInfo);
    LogStep("get info: application information", apRead, tries);
    if (!apRead) {
        return;
    }
    SelectImage();
}

void CUpdateEngine::SelectImage() {
    // Defaults to no layout, so a hardware match without a fitting entry ends with that marker.
    m_state.m_nSelImage = kSelNoLayout;
    const device::FWInfo fwInfo = m_state.FwInfo();
    m_view.SetCurrentVersionText(CurrentVersionText(m_state.VerInfoBlock()));

    const auto packageId = m_package.Trailer().HardwareId();
    const auto keyboardId = device::fwinfo::HardwareId(fwInfo);
    // Compares the package's hardware id with the same number of leading bytes of the keyboard's;
    // any difference selects no image.
    if (!std::equal(packageId.begin(), packageId.end(), keyboardId.begin())) {
        m_state.m_nSelImage = kSelHwMismatch;
    } else {
        const uint16_t layout = device::fwinfo::LayoutId(fwInfo);
        for (int i = 0; i < kImageCount; ++i) {
            const package::FW_IMAGE_ENTRY entry = m_package.Entry(static_cast<size_t>(i));
            if (entry.IsEmpty()) {
                continue;
            }
            // With no bin selection (-1) the first non-empty entry of the keyboard's layout wins;
            // otherwise the selection is the entry's 1-based number, e.g. 3 picks index 2, and
            // only if that entry is not empty.
            const bool match = m_options.m_nBinSelect == -1 ? entry.LayoutId() == layout
                                                            : i + 1 == m_options.m_nBinSelect;
            if (match) {
                m_state.m_nSelImage = i;
                break;
            }
        }
    }
    if (sys::SupportLogEnabled()) {
        const int sel = m_state.m_nSelImage;
        LogPhase("image selection for layout " + Hex(device::fwinfo::LayoutId(fwInfo)) + ": " +
                 (IsImageIndex(sel)              ? "entry " + std::to_string(sel)
                  : sel == kSelHwMismatch ? std::string("hardware id mismatch")
                                          : std::string("no entry for the layout")));
    }
    m_view.InvalidateAll();
}

// Only a selected image can be newer. An application block with 0xFF in both version bytes is
// treated as older than any image; otherwise major, then minor, then the build number decide, and
// an equal build returns true, e.g. entry 2.3 build 10 against keyboard 2.3 build 10.
bool CUpdateEngine::IsNewerThanDevice() const {
    const int sel = m_state.m_nSelImage;
    if (!IsImageIndex(sel)) {
        return false;
    }
    const device::APInfo v = m_state.ApInfoBlock();
    if (v[2] == 0xFF && v[3] == 0xFF) {
        return true;
    }
    const package::FW_IMAGE_ENTRY e = m_package.Entry(static_cast<size_t>(sel));
    if (e.Major() != v[2]) {
        return e.Major() > v[2];
    }
    if (e.Minor() != v[3]) {
        return e.Minor() > v[3];
    }
    return e.Build() >= sys::ReadLe32(v, 4);
}

// Sets the keyboard's write pointer and reads it back, retrying both steps until the read-back
// equals `address`.
bool CUpdateEngine::ConfirmWritePointer(IUpdateChannel& channel, uint32_t address) {
    int tries = 0;
    const bool confirmed = Attempts(kFlashRetryPauseMs, [&] {
        ++tries;
        if (!Ok(channel.SetWritePointer(address))) {
            return false;
        }
        uint32_t pointer = kPointerQuery;
        return Ok(channel.GetWritePointer(pointer)) && pointer == address;
    });
    LogStep("write pointer " + Hex(address), confirmed, tries);
    return confirmed;
}

bool CUpdateEngine::WriteBlocks(IUpdateChannel& channel, std::span<const uint8_t> data, uint32_t start,
                                int progressBase, int progressSpan) {
    const size_t blockSize = m_package.Trailer().BlockSize();
    if (blockSize == 0 || blockSize > device::kMaxBlockBytes) {
        return false;  // cannot be carried by a write request
    }
    // Rounds up so a short last block is written too: 1000 bytes in blocks of 256 give 4 blocks,
    // the last of 232 bytes, and a step of 70/4 = 17.5 percent, so with base 10 the first block
    // sets the strip to 27.
    const size_t blocks = (data.size() + blockSize - 1) / blockSize;
    const float step = blocks == 0 ? 0.0f : static_cast<float>(progressSpan) / static_cast<float>(blocks);

    // `expected` is where the next block must start; `pointer` is the keyboard's write pointer as
    // WriteBlock reports it.
    uint32_t expected = start;
    uint32_t pointer = start;
    size_t done = 0;
    int retries = 0;
    // Support log: a summary line per call, and a line for each block that needed more than one try.
    const auto summary = [&](bool ok) {
        if (sys::SupportLogEnabled()) {
            LogPhase("blocks at " + Hex(start) + (ok ? " ok: " : " failed: ") + std::to_string(done) + " of " +
                     std::to_string(blocks) + " written, " + std::to_string(retries) + " retries");
        }
    };
    for (size_t off = 0; off < data.size(); off += blockSize) {
        const auto block = data.subspan(off, std::min(blockSize, data.size() - off));
        const auto len = static_cast<uint32_t>(block.size());
        const uint32_t address = expected;
        bool blockDone = false;
        int attempt = 0;
        for (; attempt < m_state.m_nRetry && !blockDone; ++attempt) {
            const bool written = Ok(channel.WriteBlock(block, pointer));
            // A block only counts as done when the write succeeded and the pointer moved by
            // exactly its length; the next block then starts at the new pointer.
            if (pointer == expected + len) {
                expected = pointer;
                blockDone = written;
            } else if (!ConfirmWritePointer(channel, expected)) {
                summary(false);
                return false;  // the device no longer follows us: give the block up at once
            }
            if (!blockDone) {
                sys::Sleep(kFlashRetryPauseMs);
            }
        }
        // Only blocks that needed more than one try are logged; their extra tries add to the
        // summary's retries.
        if (attempt > 1) {
            retries += attempt - 1;
            LogStep("block " + std::to_string(done) + " at " + Hex(address), blockDone, attempt);
        }
        if (!blockDone) {
            summary(false);
            return false;
        }
        ++done;
        // Progress is computed from the count of finished blocks rather than added up per block,
        // so truncation does not pile up.
        const float value = static_cast<float>(progressBase) + static_cast<float>(done) * step;
        m_view.SetProgress(static_cast<int>(value));
    }
    summary(true);
    return true;
}

bool CUpdateEngine::RunImagePasses(IUpdateChannel& channel, const device::FWInfo& info, int sel) {
    const package::FW_IMAGE_ENTRY entry = m_package.Entry(static_cast<size_t>(sel));
    const std::vector<uint8_t>& image = m_package.m_pImage[static_cast<size_t>(sel)];
    if (image.size() != entry.ImageSize()) {
        return false;  // the buffer does not hold what the table says
    }
    // The erase length is the product of two factors from the firmware information, widened to 32
    // bits before multiplying.
    const uint32_t eraseCount = uint32_t{device::fwinfo::EraseFactorA(info)} * device::fwinfo::EraseFactorB(info);
    const uint32_t appStart = device::fwinfo::AppStart(info);
    // The image's own sum, computed once and compared with the keyboard's after each pass.
    const uint32_t sum = package::WordSum(image);

    int passes = 0;
    uint32_t remembered = 0;
    uint32_t deviceSum = 0;
    // A first differing sum always gets a second pass, a second differing sum gets a third only
    // when it differs from the first, and a third differing sum ends the run: at most three
    // writes.
    for (;;) {
        int tries = 0;
        const bool erased = Attempts(kFlashRetryPauseMs, [&] {
            ++tries;
            return Ok(channel.EraseFlash(eraseCount));
        });
        LogStep("image pass " + std::to_string(passes + 1) + ": erase " + std::to_string(eraseCount) + " bytes",
                erased, tries);
        if (!erased) {
            return false;
        }
        sys::Sleep(kAfterErasePauseMs);
        if (!ConfirmWritePointer(channel, appStart)) {
            return false;
        }
        m_view.SetProgress(kImageProgressStart);
        if (!WriteBlocks(channel, image, appStart, kImageProgressStart, kImageProgressSpan)) {
            return false;
        }
        // The phase goes back to Writing below when the sums differ and another pass may follow.
        m_view.SetPhase(StatusKind::Verifying);
        // A failure keeps the last sum.
        const bool answered = Ok(channel.GetFlashChecksum(appStart, entry.ImageSize(), deviceSum));
        if (sys::SupportLogEnabled()) {
            LogPhase("checksum pass " + std::to_string(passes + 1) + ": keyboard " + Hex(deviceSum) +
                     (answered ? "" : " (no answer, last sum kept)") + ", image " + Hex(sum) +
                     (deviceSum == sum ? ": equal" : ": different"));
        }
        if (deviceSum == sum) {
            return true;
        }
        m_view.SetPhase(StatusKind::Writing);
        // The same wrong sum twice means the device keeps the same wrong content: stop after two.
        if (passes == 0 || (passes == 1 && deviceSum != remembered)) {
            ++passes;
            remembered = deviceSum;
            continue;
        }
        return false;
    }
}

bool CUpdateEngine::RunVersionPasses(IUpdateChannel& channel, const device::FWInfo& info, int sel) {
    sys::Sleep(kBeforeVersionPauseMs);
    if (!ConfirmWritePointer(channel, 0)) {
        return false;
    }
    // The record in the package is patched in place, so the length and text written below stay in
    // it after the run.
    std::vector<uint8_t>& record = m_package.m_pVerRecord[static_cast<size_t>(sel)];
    if (record.size() < kVersionPatchBytes) {
        return false;  // too short to carry the length and the version text
    }
    // The length goes into bytes 0 to 3 and the trailer's version text follows at offset 4.
    sys::WriteLe32(record, 0, kVersionTextBytes);
    const auto versionText = m_package.Trailer().Bytes().subspan(package::kVersionTextOffset, kVersionTextBytes);
    std::copy(versionText.begin(), versionText.end(), record.begin() + 4);

    const uint32_t appStart = device::fwinfo::AppStart(info);
    // At most two passes; a read-back difference after the second ends the run as failed.
    for (int pass = 0; pass < 2; ++pass) {
        // The keyboard's pointer stands behind the first pass's record: set it back to 0 first, or the
        // second pass's first block would land there, past the record, before the pointer rule
        // notices the wrong answer.
        if (pass > 0 && !ConfirmWritePointer(channel, 0)) {
            return false;
        }
        m_view.SetPhase(StatusKind::Writing);
        if (!WriteBlocks(channel, record, 0, kVersionProgressStart, kVersionProgressSpan)) {
            return false;
        }
        m_view.SetPhase(StatusKind::Verifying);
        bool equal = true;
        // The record is read back in info-block chunks and the loop stops at the first difference;
        // a 130-byte record with 60-byte blocks (56 text bytes plus the 4-byte offset) compares
        // blocks 0, 1 and 2 over 60, 60 and 10 bytes.
        for (size_t j = 0; equal && device::kInfoBlockBytes * j < record.size(); ++j) {
            device::InfoBlock block{};
            channel.ReadInfoBlock(static_cast<uint32_t>(j), block);  // a failed read leaves zeros
            const size_t offset = device::kInfoBlockBytes * j;
            const size_t count = std::min(device::kInfoBlockBytes, record.size() - offset);
            equal = std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count),
                               record.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        LogPhase("version pass " + std::to_string(pass + 1) + ": read-back " + (equal ? "equal" : "different"));
        if (equal) {
            return true;
        }
        channel.EraseFlash(appStart);  // clears the version area; the outcome is not looked at
    }
    return false;
}

void CUpdateEngine::FailureEnd(IUpdateChannel& channel, const device::FWInfo& info) {
    // The failure erase length is factor A plus the application start, unlike the run's erase of A
    // times B.
    const uint32_t count = uint32_t{device::fwinfo::EraseFactorA(info)} + device::fwinfo::AppStart(info);
    int tries = 0;
    const bool erased = Attempts(kFlashRetryPauseMs, [&] {
        ++tries;
        return Ok(channel.EraseFlash(count));
    });
    LogStep("failure end: erase " + std::to_string(count) + " bytes", erased, tries);
    LogPhase("update failed");
    // Controls come back according to whether the channel still sees a device, then the view is
    // told the run failed.
    m_view.EnableAfterRun(channel.HasDevice());
    m_view.HandOver(false);
}

void CUpdateEngine::UpdateWorker(IUpdateChannel& apChannel, IUpdateChannel& iapChannel) {
    // A nonzero target sends the whole run through the ap channel, otherwise through the iap
    // channel.
    const bool throughAp = m_state.m_nTarget != 0;
    IUpdateChannel& channel = throughAp ? apChannel : iapChannel;

    m_view.SetPhase(StatusKind::Writing);
    m_view.SetProgress(0);
    LogPhase(std::string("update starts through the ") + (throughAp ? "ap channel, target " : "iap channel, target ") +
             std::to_string(m_state.m_nTarget) + ", entry " + std::to_string(m_state.m_nSelImage));
    // The firmware information is read afresh over the chosen channel; the erase sizes and
    // application start of this run come from this copy, not from the stored one.
    device::FWInfo info{};
    int tries = 0;
    const bool infoRead = Attempts(kInfoRetryPauseMs, [&] {
        ++tries;
        return Ok(channel.GetFWInfo(info));
    });
    LogStep("firmware information", infoRead, tries);
    if (!infoRead) {
        FailureEnd(channel, info);
        return;
    }
    sys::Sleep(kAfterInfoPauseMs);
    const int sel = m_state.m_nSelImage;
    // A selection that is not an image index goes straight to FailureEnd without the passes; the
    // passes run in order and the first failure ends the run there.
    if (!IsImageIndex(sel) || !RunImagePasses(channel, info, sel) || !RunVersionPasses(channel, info, sel)) {
        FailureEnd(channel, info);
        return;
    }

    m_view.SetPhase(StatusKind::Restarting);
    if (channel.HasDevice()) {
        const bool sent = Ok(channel.ResetDevice());  // whether it went out does not change the outcome
        LogPhase(sent ? "reset sent" : "reset not sent");
    } else {
        LogPhase("reset skipped: no device");
    }
    // The strip reaches 100 whether or not the reset went out.
    m_view.SetProgress(100);
    sys::Sleep(kAfterResetPauseMs);

    if (throughAp) {
        // Over the ap channel the keyboard is read again; GetInfo reruns the image selection, and
        // a negative selection afterwards counts as a failed run.
        GetInfo(apChannel);
        LogPhase(std::string("verification: ") + (m_state.m_nSelImage < 0 ? "the keyboard's information cannot be read"
                                                                           : "the keyboard answers"));
        if (m_state.m_nSelImage < 0) {
            FailureEnd(channel, info);
            return;
        }
        m_view.EnableAfterRun(channel.HasDevice());
    } else {
        LogPhase("verification: left to the restarted keyboard's announcement");
        m_view.EnableAfterRun(false);  // the keyboard is restarting; its announcement enables them
    }
    LogPhase("update succeeded");
    m_view.HandOver(true);
}

} // namespace kestrel
