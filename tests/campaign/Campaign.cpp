// The randomized fault campaign: many silent updates of the real updater, each with a package made
// by kestrel-pack and a strict simulated keyboard drawn at random (faults from the keyboard's list,
// block sizes 1..60, images of odd sizes or none for the keyboard's layout, version records longer
// than one info block, versions, update targets, a keyboard that starts in boot mode, numbered
// reports, late answers). Every run is checked against rules that hold whatever the faults:
//   - the run ends within its time bound, with an exit code from 0 to 3;
//   - exit code 0 only when the flash holds exactly the selected image and the version area exactly
//     its version record as the updater patches it;
//   - exit code 3 (no update performed) only when nothing was written to the flash;
//   - the keyboard never saw a request a real keyboard would not take (its strict count is 0);
//   - a run with nothing against it (no fault, one target, the keyboard in application mode, a
//     matching image the version rule allows) ends with exit code 0, if need be when replayed at a
//     low time scale (a loaded machine can miss the short real-time windows of a high one).
// Each run has its own seed, derived from the campaign's seed; a failing run is printed with the
// command that replays it alone.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/Config.h"
#include "tests/support/DemoRecords.h"
#include "tests/support/RunProcess.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::TempDir;

constexpr size_t kEntries = 9;
constexpr uint16_t kLayouts[] = {0x0409, 0x0407, 0x040C, 0x0411, 0x0410};
constexpr int kExitRefused = 3;

// splitmix64: the same sequence from the same seed on every platform and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }  // inclusive
    bool Percent(uint32_t p) { return Below(100) < p; }

private:
    uint64_t m_state;
};

struct Version {
    uint32_t major = 0, minor = 0, build = 0;
    auto operator<=>(const Version&) const = default;
    std::string Text() const { return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build); }
};

struct Entry {
    bool present = false;
    uint16_t layout = 0;
    Version version;
    std::vector<uint8_t> image;
    std::vector<uint8_t> record;
};

struct Case {
    uint64_t seed = 0;
    // The package.
    uint32_t blockSize = 56;
    std::array<Entry, kEntries> entries;
    std::string versionText;
    uint32_t multiTarget = 0, fixedTarget = 0;
    // The keyboard.
    bool startsInBootMode = false;
    uint16_t layout = 0x0409;
    bool otherHardware = false;
    std::optional<Version> version;
    uint32_t targets = 1, hardwareTarget = 0;
    std::vector<std::string> faults;
    uint32_t reportId = 0;
    std::string delays;  // the delay= value, empty for none
    uint32_t writeDelayMs = 0;
    // The command line.
    bool force = false;
    uint32_t bin = 0;  // 0: no bin:
};

std::string Hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

Case MakeCase(uint64_t seed) {
    Rng rng(seed);
    Case c;
    c.seed = seed;
    c.blockSize = rng.Between(1, 60);
    const uint32_t count = rng.Between(1, 3);
    for (uint32_t i = 0; i < count; ++i) {
        Entry& e = c.entries[rng.Below(kEntries)];
        e.present = true;
        e.layout = kLayouts[rng.Below(std::size(kLayouts))];
        e.version = {rng.Below(4), rng.Between(1, 3), rng.Below(40)};
        // Mostly sizes that are multiples of neither 4 nor the block size; a few tiny ones; the
        // number of blocks bounded so that a block size of 1 stays quick.
        uint32_t size = 0;
        const uint32_t kind = rng.Below(100);
        if (kind < 15) {
            size = rng.Between(1, 8);
        } else if (kind < 70) {
            size = rng.Between(1, 2000);
        } else {
            size = rng.Between(2000, 12000);
        }
        size = std::min(size, c.blockSize * 1200);
        e.image.resize(size);
        for (uint8_t& b : e.image) {
            b = static_cast<uint8_t>(rng.Next());
        }
        e.record.resize(4 * rng.Between(8, 60));  // 32..240 bytes: often more than one info block
        for (uint8_t& b : e.record) {
            b = static_cast<uint8_t>(rng.Next());
        }
    }
    const uint32_t textLength = rng.Below(17);
    c.versionText = "V";
    while (c.versionText.size() < textLength) {
        c.versionText.push_back("0123456789.abcXYZ"[rng.Below(17)]);
    }
    if (textLength == 0) {
        c.versionText.clear();
    }

    std::vector<uint16_t> packaged;
    for (const Entry& e : c.entries) {
        if (e.present) {
            packaged.push_back(e.layout);
        }
    }
    c.layout = rng.Percent(80) ? packaged[rng.Below(static_cast<uint32_t>(packaged.size()))]
                               : kLayouts[rng.Below(std::size(kLayouts))];
    c.otherHardware = rng.Percent(5);
    c.startsInBootMode = rng.Percent(10);
    // Mostly a keyboard older than every image, so that most runs update; else any version or none.
    const uint32_t versionKind = rng.Below(100);
    if (versionKind < 60) {
        c.version = Version{0, 0, rng.Below(40)};
    } else if (versionKind < 85) {
        c.version = Version{rng.Below(4), rng.Below(4), rng.Below(40)};
    }
    if (rng.Percent(25)) {
        c.targets = rng.Between(2, 3);
        c.hardwareTarget = rng.Below(c.targets);
        c.multiTarget = rng.Percent(50) ? 1 : 0;
        c.fixedTarget = rng.Percent(70) ? c.hardwareTarget : rng.Below(c.targets + 1);
    }
    if (!rng.Percent(40)) {
        const uint32_t faults = rng.Between(1, 2);
        for (uint32_t i = 0; i < faults; ++i) {
            const auto fault = static_cast<sim::Fault>(rng.Below(static_cast<uint32_t>(sim::Fault::kCount)));
            const std::string name(sim::FaultName(fault));
            if (std::find(c.faults.begin(), c.faults.end(), name) == c.faults.end()) {
                c.faults.push_back(name);
            }
        }
    }
    if (rng.Percent(20)) {
        c.reportId = rng.Between(1, 255);
    }
    if (rng.Percent(20)) {
        // Late answers, mostly inside the updater's windows (500 ms; 1000 ms for the write pointer;
        // the erase of 64 KiB waits 6000 ms); block writes only a little late, there are many.
        const auto kind = static_cast<sim::CommandKind>(rng.Below(static_cast<uint32_t>(sim::CommandKind::kCount)));
        uint32_t ms = 0;
        switch (kind) {
        case sim::CommandKind::Erase: ms = rng.Below(6200); break;
        case sim::CommandKind::SetPointer: ms = rng.Below(1100); break;
        case sim::CommandKind::WriteBlock: ms = rng.Below(20); c.writeDelayMs = ms; break;
        default: ms = rng.Below(550); break;
        }
        c.delays = std::string(sim::CommandKindName(kind)) + ":" + std::to_string(ms);
    }
    c.force = rng.Percent(20);
    if (rng.Percent(10)) {
        c.bin = rng.Between(1, kEntries);
    }
    return c;
}

// The entry the updater has to install, if any: bin:N names it, otherwise the first entry for the
// keyboard's layout.
const Entry* SelectedEntry(const Case& c) {
    if (c.bin != 0) {
        const Entry& e = c.entries[c.bin - 1];
        return e.present ? &e : nullptr;
    }
    for (const Entry& e : c.entries) {
        if (e.present && e.layout == c.layout) {
            return &e;
        }
    }
    return nullptr;
}

// The version record as the updater writes it: length 26, then the first 13 UTF-16 units of the
// package's version text (zeros after its end), then the record from byte 30.
std::vector<uint8_t> PatchedRecord(const Case& c, std::vector<uint8_t> record) {
    std::fill(record.begin(), record.begin() + 30, 0);
    record[0] = 26;
    for (size_t i = 0; i < c.versionText.size() && i < 13; ++i) {
        record[4 + 2 * i] = static_cast<uint8_t>(c.versionText[i]);
    }
    return record;
}

// Nothing stands in the way of the update: it must succeed.
bool MustSucceed(const Case& c) {
    const Entry* e = SelectedEntry(c);
    if (e == nullptr || !c.faults.empty() || !c.delays.empty() || c.startsInBootMode || c.otherHardware ||
        c.targets != 1 || c.fixedTarget != 0) {
        return false;
    }
    return c.force || c.bin != 0 || !c.version || e->version >= *c.version;
}

std::string Describe(const Case& c) {
    std::string text = "block " + std::to_string(c.blockSize) + ", images";
    for (size_t i = 0; i < kEntries; ++i) {
        const Entry& e = c.entries[i];
        if (e.present) {
            char layout[8];
            std::snprintf(layout, sizeof layout, "%04X", e.layout);
            text += " [" + std::to_string(i) + "] " + layout + " v" + e.version.Text() + " " +
                    std::to_string(e.image.size()) + "+" + std::to_string(e.record.size());
        }
    }
    text += ", text '" + c.versionText + "'";
    if (c.multiTarget || c.fixedTarget) {
        text += ", multi_target " + std::to_string(c.multiTarget) + " fixed_target " + std::to_string(c.fixedTarget);
    }
    if (c.force) {
        text += ", -force";
    }
    if (c.bin) {
        text += ", bin:" + std::to_string(c.bin);
    }
    return text;
}

std::string SimText(const Case& c, const std::string& dump, double timeScale) {
    char layout[16];
    std::snprintf(layout, sizeof layout, "0x%04X", c.layout);
    std::string text = "strict=1;time-scale=" + std::to_string(timeScale) + ";dump=" + dump +
                       ";keyboard=" + (c.startsInBootMode ? "iap" : "ap") + ";layout=" + layout +
                       ";version=" + (c.version ? c.version->Text() : "none") +
                       ";targets=" + std::to_string(c.targets) + ";target=" + std::to_string(c.hardwareTarget);
    if (c.otherHardware) {
        text += ";hwid=000102030405060708090A0B0C0D0E0F";
    }
    if (!c.faults.empty()) {
        text += ";fault=";
        for (size_t i = 0; i < c.faults.size(); ++i) {
            text += (i ? "," : "") + c.faults[i];
        }
    }
    if (c.reportId) {
        text += ";report-id=" + std::to_string(c.reportId);
    }
    if (!c.delays.empty()) {
        text += ";delay=" + c.delays;
    }
    return text;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

std::string Manifest(const Case& c) {
    std::string m = "hardware_id = ORVANE-KS75-HW01\nap_vid = 0x37A1\nap_pid = 0x0101\niap_vid = 0x37A1\n"
                    "iap_pid = 0x0F01\nany_image_size = 1\ntitle = Campaign\ncompany = Kestrel\nproduct = Campaign\n";
    m += "block_size = " + std::to_string(c.blockSize) + "\nversion = " + c.versionText + "\n";
    m += "multi_target = " + std::to_string(c.multiTarget) + "\nfixed_target = " + std::to_string(c.fixedTarget) + "\n";
    for (size_t i = 0; i < kEntries; ++i) {
        const Entry& e = c.entries[i];
        if (!e.present) {
            continue;
        }
        m += "[image " + std::to_string(i) + "]\nname = Layout " + std::to_string(i) +
             "\nlayout_id = " + std::to_string(e.layout) + "\nmajor = " + std::to_string(e.version.major) +
             "\nminor = " + std::to_string(e.version.minor) + "\nbuild = " + std::to_string(e.version.build) +
             "\nimage = image" + std::to_string(i) + ".bin\nrecord = record" + std::to_string(i) + ".bin\n";
    }
    return m;
}

struct Settings {
    std::string updater;  // the updater without a package
    std::string pack;     // kestrel-pack
    double timeScale = 50;
};

struct Outcome {
    int exitCode = -1;
    double seconds = 0;
    double boundSeconds = 0;
    std::vector<std::string> violations;
    bool notSucceeded = false;  // the one violation is a run that had to succeed and did not
    std::string logTail;        // the end of the support log of a failing run
    bool slowReplay = false;    // passed when replayed at kSlowTimeScale
};

// The last `lines` lines of `text`.
std::string Tail(const std::vector<uint8_t>& text, size_t lines) {
    size_t start = text.size();
    for (size_t seen = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++seen > lines) {
            break;
        }
    }
    return std::string(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());
}

// The longest a run may take: a budget of program time (retry budgets of the information query,
// the switch and the flash phases, three image passes of the blocks) at the time scale, plus time
// to start and end the process.
double BoundSeconds(const Case& c, double timeScale) {
    size_t blocks = 0;
    for (const Entry& e : c.entries) {
        blocks = std::max(blocks, (e.image.size() + e.record.size()) / c.blockSize + 2);
    }
    const double programMs = 400000.0 + 3.0 * static_cast<double>(blocks) * (20.0 + c.writeDelayMs);
    return (programMs / timeScale / 1000.0 + 5.0) * testing_support::kSlowdown;
}

Outcome RunOnce(const Case& c, const Settings& settings) {
    Outcome outcome;
    TempDir dir;
    const fs::path folder = dir.Path();
    for (size_t i = 0; i < kEntries; ++i) {
        if (c.entries[i].present) {
            WriteBytes(folder / ("image" + std::to_string(i) + ".bin"), c.entries[i].image);
            WriteBytes(folder / ("record" + std::to_string(i) + ".bin"), c.entries[i].record);
        }
    }
    {
        std::ofstream(folder / "campaign.manifest") << Manifest(c);
    }
    const std::string updater = (folder / "updater").string();
    const ProcessResult packed = RunProcess({settings.pack, "--manifest", (folder / "campaign.manifest").string(),
                                             "--append", settings.updater, "--output", updater});
    if (packed.exitCode != 0) {
        outcome.violations.push_back("kestrel-pack refused the package: " + packed.err);
        return outcome;
    }

    const std::string dump = (folder / "flash.bin").string();
    ProcessOptions options;
    options.env["KESTREL_HID"] = "sim";
    options.env["KESTREL_SIM"] = SimText(c, dump, settings.timeScale);
    options.env["KESTREL_DISPLAY"] = "headless";
    // The support log, whose end a failing run prints.
    const std::string log = (folder / "support.log").string();
    options.env["KESTREL_LOG"] = log;
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "KESTREL_DEBUG"};
    outcome.boundSeconds = BoundSeconds(c, settings.timeScale);
    // RunProcess stretches its limit by the build's slowdown itself.
    options.timeout = std::chrono::milliseconds(static_cast<int64_t>(outcome.boundSeconds * 1000 / testing_support::kSlowdown));
    std::vector<std::string> argv = {updater, "-silent"};
    if (c.force) {
        argv.push_back("-force");
    }
    if (c.bin) {
        argv.push_back("bin:" + std::to_string(c.bin));
    }
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult result = RunProcess(argv, options);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.exitCode = result.exitCode;
    auto violation = [&outcome](const std::string& text) { outcome.violations.push_back(text); };

    if (result.timedOut) {
        violation("did not end within its bound of " + std::to_string(outcome.boundSeconds) + " s");
        return outcome;
    }
    if (result.exitCode < 0 || result.exitCode > 3) {
        violation("ended with exit code " + std::to_string(result.exitCode) + ": " + result.err);
        return outcome;
    }
    const std::vector<uint8_t> flash = ReadFile(dump);
    const std::vector<uint8_t> versionArea = ReadFile(dump + ".ver");
    const std::vector<uint8_t> strictText = ReadFile(dump + ".strict");
    if (strictText.empty() || strictText[0] != '0' || (strictText.size() > 1 && strictText[1] != '\n')) {
        violation("the keyboard saw requests a real keyboard would not take: " +
                  std::string(strictText.begin(), strictText.end()));
    }
    if (result.exitCode == 0) {
        const Entry* e = SelectedEntry(c);
        if (e == nullptr) {
            violation("exit code 0 without an image the keyboard can take");
        } else {
            if (flash != e->image) {
                violation("exit code 0 but the flash (" + std::to_string(flash.size()) +
                          " bytes) is not the image (" + std::to_string(e->image.size()) + " bytes)");
            }
            if (versionArea != PatchedRecord(c, e->record)) {
                violation("exit code 0 but the version area is not the patched version record");
            }
        }
    }
    if (result.exitCode == kExitRefused && (!flash.empty() || !versionArea.empty())) {
        violation("exit code 3 but " + std::to_string(flash.size()) + " flash bytes and " +
                  std::to_string(versionArea.size()) + " version bytes were written");
    }
    if (result.exitCode != 0 && MustSucceed(c)) {
        violation("exit code " + std::to_string(result.exitCode) + " where nothing stood in the way: " + result.err);
        outcome.notSucceeded = outcome.violations.size() == 1;
    }
    if (!outcome.violations.empty()) {
        outcome.logTail = Tail(ReadFile(log), 12);
    }
    return outcome;
}

// A run that had to succeed and did not is replayed at a low time scale before it counts as
// failed: at time-scale 50 the 500 ms answer window is 10 real ms, which a loaded machine can miss
// (the support log then shows the late answer); a fault of the updater fails the replay too.
constexpr double kSlowTimeScale = 5;

Outcome RunCase(const Case& c, const Settings& settings) {
    Outcome outcome = RunOnce(c, settings);
    if (outcome.notSucceeded && settings.timeScale > kSlowTimeScale) {
        Settings slow = settings;
        slow.timeScale = kSlowTimeScale;
        Outcome replayed = RunOnce(c, slow);
        if (replayed.violations.empty()) {
            replayed.slowReplay = true;
            replayed.seconds += outcome.seconds;
            return replayed;
        }
    }
    return outcome;
}

std::string KeyboardText(const Case& c, double timeScale) {
    std::string text = SimText(c, "DUMP", timeScale);
    return text.substr(text.find(";keyboard=") + 1);
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--seed N] [--runs N] [--jobs N] [--time-scale F] [--replay RUNSEED]\n"
                 "          [--updater PATH] [--pack PATH]\n"
                 "Runs N randomized silent updates against the strict simulated keyboard and checks\n"
                 "each one; a failing run is printed with the --replay command that repeats it.\n",
                 program);
    return 2;
}

std::optional<uint64_t> Number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const uint64_t value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings{KESTREL_UPDATER_BIN, KESTREL_PACK_BIN};
    uint64_t seed = 1;
    uint64_t runs = 200;
    uint64_t jobs = 2;
    std::optional<uint64_t> replay;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return Usage(argv[0]);
        }
        const char* value = argv[++i];
        const auto number = Number(value);
        if (arg == "--seed" && number) {
            seed = *number;
        } else if (arg == "--runs" && number) {
            runs = *number;
        } else if (arg == "--jobs" && number && *number > 0) {
            jobs = *number;
        } else if (arg == "--replay" && number) {
            replay = *number;
        } else if (arg == "--time-scale" && std::atof(value) >= 1) {
            settings.timeScale = std::atof(value);
        } else if (arg == "--updater") {
            settings.updater = value;
        } else if (arg == "--pack") {
            settings.pack = value;
        } else {
            return Usage(argv[0]);
        }
    }

    // Every run appends a package to a copy of the updater: a copy without debug information keeps
    // those copies small (stripping before the package is appended is harmless).
    TempDir stripped;
    const std::string small = (fs::path(stripped.Path()) / "kestrel").string();
    try {
        if (RunProcess({"/usr/bin/strip", "--strip-debug", "-o", small, settings.updater}).exitCode == 0) {
            settings.updater = small;
        }
    } catch (const std::exception&) {
        // no strip: the copies are larger, nothing else changes
    }

    std::vector<uint64_t> seeds;
    if (replay) {
        seeds.push_back(*replay);
    } else {
        Rng master(seed);
        for (uint64_t i = 0; i < runs; ++i) {
            seeds.push_back(master.Next());
        }
    }

    std::mutex printing;
    std::atomic<size_t> next{0};
    std::array<size_t, 4> byExit{};
    size_t failed = 0;
    size_t mustSucceed = 0;
    size_t withFaults = 0;
    size_t slowReplays = 0;
    double longest = 0;
    double nearestBound = 0;
    const auto started = std::chrono::steady_clock::now();
    auto worker = [&] {
        for (size_t i = next++; i < seeds.size(); i = next++) {
            const Case c = MakeCase(seeds[i]);
            const Outcome outcome = RunCase(c, settings);
            std::lock_guard lock(printing);
            if (outcome.exitCode >= 0 && outcome.exitCode <= 3) {
                ++byExit[static_cast<size_t>(outcome.exitCode)];
            }
            mustSucceed += MustSucceed(c);
            withFaults += !c.faults.empty();
            slowReplays += outcome.slowReplay;
            longest = std::max(longest, outcome.seconds);
            if (outcome.boundSeconds > 0) {
                nearestBound = std::max(nearestBound, outcome.seconds / outcome.boundSeconds);
            }
            if (replay || !outcome.violations.empty()) {
                std::printf("%s run %zu, seed %s, exit code %d, %.2f s\n", outcome.violations.empty() ? "ok" : "FAIL",
                            i, Hex(c.seed).c_str(), outcome.exitCode, outcome.seconds);
                for (const std::string& v : outcome.violations) {
                    std::printf("  rule broken: %s\n", v.c_str());
                }
                std::printf("  package: %s\n  keyboard: %s\n  replay: %s --replay %s\n", Describe(c).c_str(),
                            KeyboardText(c, settings.timeScale).c_str(), argv[0], Hex(c.seed).c_str());
                if (!outcome.logTail.empty()) {
                    std::printf("  end of the support log:\n%s", outcome.logTail.c_str());
                }
                std::fflush(stdout);
            }
            failed += !outcome.violations.empty();
        }
    };
    std::vector<std::thread> threads;
    for (uint64_t j = 0; j < std::min<uint64_t>(jobs, seeds.size()); ++j) {
        threads.emplace_back(worker);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("campaign seed %" PRIu64 ": %zu runs (%zu with faults, %zu that must succeed) in %.0f s at time-scale %g; "
                "exit codes 0: %zu, 1: %zu, 2: %zu, 3: %zu; %zu passed only when replayed at time-scale %g; "
                "longest run %.2f s, %.0f%% of its bound; %zu failed\n",
                seed, seeds.size(), withFaults, mustSucceed, seconds, settings.timeScale, byExit[0], byExit[1],
                byExit[2], byExit[3], slowReplays, kSlowTimeScale, longest, nearestBound * 100, failed);
    return failed == 0 ? 0 : 1;
}
