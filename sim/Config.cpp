// Parsing of the KESTREL_SIM text into a sim::Config.
#include "sim/Config.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <utility>
#include <vector>

namespace sim {
namespace {

// Position i names Fault(i), so the order here must follow the Fault enum; FaultByName and
// FaultName both depend on that.
constexpr std::array<std::string_view, static_cast<size_t>(Fault::kCount)> kFaultNames = {
    "drop-answer-once",      "drop-answers",          "wrong-pointer-once", "checksum-once",
    "checksum-twice-same",   "checksum-always",       "version-readback-once",
    "version-readback-always", "refuse-iap",          "never-returns",      "unplug-during-write",
    "noise",                 "target-refuses-flash",  "return-as-ap",       "suspend-during-write",
    "no-permission",         "weak-bit-once",
};

// Position i names CommandKind(i), so the order must follow the CommandKind enum;
// CommandKindByName and CommandKindName depend on it.
constexpr std::array<std::string_view, static_cast<size_t>(CommandKind::kCount)> kCommandKindNames = {
    "target", "info", "erase", "checksum", "get-pointer", "set-pointer", "write",
};

// Strips spaces, tabs, CR and LF from both ends; an empty or all-blank text gives an empty view,
// e.g. " erase : 5 " becomes "erase : 5".
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The whole of `text` as an unsigned number in `base`, at most `max`; no sign, no blanks.
std::optional<uint64_t> ParseUnsigned(std::string_view text, int base, uint64_t max) {
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    // from_chars takes no leading blank or '+', and a '-' fails for an unsigned type; a value
    // beyond 64 bits yields result_out_of_range.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Requiring the parse to end at the text's end rejects trailing characters: "12a" in base 10
    // stops at 'a' and fails, and "256" with max 0xFF fails the range check.
    if (ec != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

// Decimal, or hexadecimal with a 0x prefix.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
    // With size > 2, a bare "0x" is parsed as decimal and fails at 'x'; "0x0409" and "1033" both
    // give 1033, and base 16 takes either letter case.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return ParseUnsigned(text.substr(2), 16, max);
    }
    return ParseUnsigned(text, 10, max);
}

std::optional<std::array<uint8_t, 16>> ParseHardwareId(std::string_view text) {
    // Two hex digits per byte, in order, so the first two characters become id[0]; any other
    // length fails.
    if (text.size() != 32) {
        return std::nullopt;
    }
    std::array<uint8_t, 16> id{};
    for (size_t i = 0; i < id.size(); ++i) {
        const auto byte = ParseUnsigned(text.substr(2 * i, 2), 16, 0xFF);
        if (!byte) {
            return std::nullopt;
        }
        id[i] = static_cast<uint8_t>(*byte);
    }
    return id;
}

std::optional<UsbId> ParseUsbId(std::string_view text) {
    const size_t colon = text.find(':');
    // Each side may have 1 to 4 hex digits (an empty side fails in ParseUnsigned), and a second
    // colon lands in the PID text and fails there; "37A1:0F01" gives 0x37A1 and 0x0F01.
    if (colon == std::string_view::npos || colon > 4 || text.size() - colon - 1 > 4) {
        return std::nullopt;
    }
    const auto vid = ParseUnsigned(text.substr(0, colon), 16, 0xFFFF);
    const auto pid = ParseUnsigned(text.substr(colon + 1), 16, 0xFFFF);
    if (!vid || !pid) {
        return std::nullopt;
    }
    return UsbId{static_cast<uint16_t>(*vid), static_cast<uint16_t>(*pid)};
}

// "MAJOR.MINOR.BUILD" in decimal, or "none" (which leaves `version` empty); false when neither.
bool ParseVersion(std::string_view text, std::optional<FirmwareVersion>& version) {
    if (text == "none") {
        version.reset();
        return true;
    }
    const size_t dot1 = text.find('.');
    // The second dot is searched only after a first was found. For "1.2.30", dot1 is 1 and dot2 is
    // 3, giving 1, 2 and 30; a third dot stays in the build text and fails, and `version` is left
    // as it was on any failure.
    const size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) {
        return false;
    }
    const auto major = ParseUnsigned(text.substr(0, dot1), 10, 0xFF);
    const auto minor = ParseUnsigned(text.substr(dot1 + 1, dot2 - dot1 - 1), 10, 0xFF);
    const auto build = ParseUnsigned(text.substr(dot2 + 1), 10, 0xFFFFFFFF);
    if (!major || !minor || !build) {
        return false;
    }
    version = FirmwareVersion{static_cast<uint8_t>(*major), static_cast<uint8_t>(*minor), static_cast<uint32_t>(*build)};
    return true;
}

// Exact, case-sensitive match against the table.
std::optional<Fault> FaultByName(std::string_view name) {
    for (size_t i = 0; i < kFaultNames.size(); ++i) {
        if (kFaultNames[i] == name) {
            return static_cast<Fault>(i);
        }
    }
    return std::nullopt;
}

std::optional<CommandKind> CommandKindByName(std::string_view name) {
    for (size_t i = 0; i < kCommandKindNames.size(); ++i) {
        if (kCommandKindNames[i] == name) {
            return static_cast<CommandKind>(i);
        }
    }
    return std::nullopt;
}

// Longest answer delay `delay=` takes: a day of program time.
constexpr uint64_t kMaxAnswerDelayMs = 24ull * 3600 * 1000;

// "KIND:MS[,KIND:MS...]" into `delays`; the error text (empty when fine).
std::string ParseDelays(std::string_view value, std::array<uint32_t, static_cast<size_t>(CommandKind::kCount)>& delays) {
    // Because the loop runs while begin <= size, a trailing comma or an empty value yields an
    // empty entry, which fails with "expected KIND:MS". "erase:500, write:20" sets erase to 500
    // and write to 20, and a kind named twice keeps its last value.
    size_t begin = 0;
    while (begin <= value.size()) {
        // With no further comma, find returns npos, which is clamped to the text's end; begin then
        // becomes size + 1 and the loop ends.
        const size_t comma = std::min(value.find(',', begin), value.size());
        const std::string_view entry = Trim(value.substr(begin, comma - begin));
        begin = comma + 1;
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) {
            return "expected KIND:MS, got '" + std::string(entry) + "'";
        }
        const auto kind = CommandKindByName(Trim(entry.substr(0, colon)));
        if (!kind) {
            return "unknown command kind '" + std::string(Trim(entry.substr(0, colon))) + "'";
        }
        const auto ms = ParseUnsigned(Trim(entry.substr(colon + 1)), 10, kMaxAnswerDelayMs);
        if (!ms) {
            return "expected milliseconds from 0 to " + std::to_string(kMaxAnswerDelayMs) + " for '" +
                   std::string(entry) + "'";
        }
        // The cap of 86,400,000 ms fits in 32 bits, so this cast never truncates.
        delays[static_cast<size_t>(*kind)] = static_cast<uint32_t>(*ms);
    }
    return {};
}

// A speed factor of at least 1 (the clock takes nothing smaller).
std::optional<double> ParseTimeScale(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads forms such as "2.5" or "1e3". It also reads "inf" and "nan", which the
    // isfinite check rejects, and values below 1 such as "0.5" fail too.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 1.0) {
        return std::nullopt;
    }
    return value;
}

// Applies one item to `config`; the error text when its value is bad (empty when fine).
std::string ApplyItem(std::string_view key, std::string_view value, Config& config) {
    // Each branch returns once its key matches, so a key with no branch reaches "unknown key".
    // Items are applied in order, so a later item for the same key overrides an earlier one.
    if (key == "keyboard") {
        if (value == "ap") {
            config.start = Identity::Ap;
        } else if (value == "iap") {
            config.start = Identity::Iap;
        } else if (value == "none") {
            config.start.reset();
        } else {
            return "expected ap, iap or none";
        }
        return {};
    }
    if (key == "hwid") {
        const auto id = ParseHardwareId(value);
        if (!id) {
            return "expected 32 hex digits";
        }
        config.hardwareId = *id;
        return {};
    }
    if (key == "layout") {
        const auto layout = ParseNumber(value, 0xFFFF);
        if (!layout) {
            return "expected a decimal or 0x-hex number up to 0xFFFF";
        }
        config.layoutId = static_cast<uint16_t>(*layout);
        return {};
    }
    if (key == "ap" || key == "iap") {
        const auto id = ParseUsbId(value);
        if (!id) {
            return "expected VID:PID in hex";
        }
        (key == "ap" ? config.ap : config.iap) = *id;
        return {};
    }
    if (key == "version") {
        if (!ParseVersion(value, config.version)) {
            return "expected MAJOR.MINOR.BUILD or none";
        }
        return {};
    }
    if (key == "targets") {
        const auto count = ParseUnsigned(value, 10, kMaxTargets);
        // Zero is rejected apart from the range check, so the count is 1 to kMaxTargets.
        if (!count || *count == 0) {
            return "expected a target count from 1 to " + std::to_string(kMaxTargets);
        }
        config.targetCount = static_cast<uint32_t>(*count);
        return {};
    }
    if (key == "target") {
        // Only the absolute range is checked here; ParseConfig compares the index with targetCount
        // after all items, so "target" may come before "targets".
        const auto index = ParseUnsigned(value, 10, kMaxTargets - 1);
        if (!index) {
            return "expected a target index from 0 to " + std::to_string(kMaxTargets - 1);
        }
        config.hardwareTarget = static_cast<uint32_t>(*index);
        return {};
    }
    if (key == "fault") {
        // The set is built from scratch and stored only when every name is known, so a later
        // fault= item replaces an earlier one instead of adding to it. An empty value fails as
        // unknown fault ''.
        std::bitset<static_cast<size_t>(Fault::kCount)> faults;
        size_t begin = 0;
        while (begin <= value.size()) {
            const size_t comma = std::min(value.find(',', begin), value.size());
            const std::string_view name = Trim(value.substr(begin, comma - begin));
            const auto fault = FaultByName(name);
            if (!fault) {
                return "unknown fault '" + std::string(name) + "'";
            }
            faults.set(static_cast<size_t>(*fault));
            begin = comma + 1;
        }
        config.faults = faults;
        return {};
    }
    if (key == "time-scale") {
        const auto scale = ParseTimeScale(value);
        if (!scale) {
            return "expected a number of at least 1";
        }
        config.timeScale = *scale;
        return {};
    }
    if (key == "strict") {
        // Only the exact texts "0" and "1" are accepted.
        if (value != "0" && value != "1") {
            return "expected 0 or 1";
        }
        config.strict = value == "1";
        return {};
    }
    if (key == "report-id") {
        const auto id = ParseNumber(value, 0xFF);
        if (!id) {
            return "expected a report id from 0 to 255";
        }
        config.reportId = static_cast<uint8_t>(*id);
        return {};
    }
    if (key == "delay") {
        // The array starts at zero, so kinds not named get no delay. Because it replaces the whole
        // stored array, a later delay= item resets every kind it does not name.
        std::array<uint32_t, static_cast<size_t>(CommandKind::kCount)> delays{};
        std::string error = ParseDelays(value, delays);
        if (!error.empty()) {
            return error;
        }
        config.answerDelayMs = delays;
        return {};
    }
    if (key == "dump") {
        // The value is already trimmed, so an all-blank path counts as empty, while blanks inside
        // it are kept.
        if (value.empty()) {
            return "expected a file path";
        }
        config.dumpPath = std::string(value);
        return {};
    }
    return "unknown key";
}

} // namespace

std::string_view FaultName(Fault fault) {
    const auto index = static_cast<size_t>(fault);
    // kCount or any larger value gives an empty name.
    return index < kFaultNames.size() ? kFaultNames[index] : std::string_view{};
}

std::string_view CommandKindName(CommandKind kind) {
    const auto index = static_cast<size_t>(kind);
    return index < kCommandKindNames.size() ? kCommandKindNames[index] : std::string_view{};
}

// Items are split at ';' and empty ones are skipped, so "" or ";;" give the defaults. The value is
// everything after the first '=', so "dump=a=b" sets the path "a=b". The first bad item stops the
// parse, and its trimmed text is quoted in the error.
ConfigResult ParseConfig(std::string_view text) {
    Config config;
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t semicolon = std::min(text.find(';', begin), text.size());
        const std::string_view item = Trim(text.substr(begin, semicolon - begin));
        begin = semicolon + 1;
        if (item.empty()) {
            continue;
        }
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            return {std::nullopt, "KESTREL_SIM item '" + std::string(item) + "': expected key=value"};
        }
        const std::string_view key = Trim(item.substr(0, equals));
        const std::string_view value = Trim(item.substr(equals + 1));
        std::string error = ApplyItem(key, value, config);
        if (!error.empty()) {
            return {std::nullopt, "KESTREL_SIM item '" + std::string(item) + "': " + error};
        }
    }
    // This runs after all items because either key may come first; "targets=2;target=2" fails
    // here.
    if (config.hardwareTarget >= config.targetCount) {
        return {std::nullopt, "KESTREL_SIM item 'target=" + std::to_string(config.hardwareTarget) +
                                  "': not below targets=" + std::to_string(config.targetCount)};
    }
    return {std::move(config), {}};
}

} // namespace sim
