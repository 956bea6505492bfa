// kestrel-vkbd: the simulated keyboard on the kernel's HID stack, for trying a real updater (and
// the hidraw back-end) against it. Runs until SIGINT or SIGTERM, then unplugs and writes the dump
// that KESTREL_SIM's dump= asks for.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "package/ReadPackage.h"
#include "sim/Config.h"
#include "sim/Keyboard.h"
#include "sys/Clock.h"
#include "sys/Process.h"
#include "tools/kestrel-vkbd/CUhidBus.h"
#include "tools/kestrel-vkbd/Options.h"

namespace {

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "kestrel-vkbd: %s\n", message.c_str());
    return code;
}

// The keyboard's ids and hardware id from the package that ends `path`; the error text otherwise.
std::string TakePackageIds(const std::string& path, sim::Config& config) {
    package::FwPackage pkg;
    std::string error;
    const bool read = package::ReadPackage(pkg, std::filesystem::path(path), [&error](std::u16string_view text, std::u16string_view, uint32_t) {
        error = sys::ToUtf8(text);
    });
    if (!read) {
        while (!error.empty() && (error.back() == '\n' || error.back() == '!')) {
            error.pop_back();
        }
        return path + ": no firmware package" + (error.empty() ? "" : " (" + error + ")");
    }
    const package::FW_PACKAGE_TRAILER trailer = pkg.Trailer();
    config.ap = {static_cast<uint16_t>(trailer.ApVendorId()), static_cast<uint16_t>(trailer.ApProductId())};
    config.iap = {static_cast<uint16_t>(trailer.IapVendorId()), static_cast<uint16_t>(trailer.IapProductId())};
    const auto hardwareId = trailer.HardwareId();
    std::copy(hardwareId.begin(), hardwareId.end(), config.hardwareId.begin());
    return {};
}

} // namespace

int main(int argc, char** argv) {
    const vkbd::OptionsResult parsed = vkbd::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "kestrel-vkbd: %s\n%s", parsed.error.c_str(), vkbd::kUsage);
        return 2;
    }
    const vkbd::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(vkbd::kUsage, stdout);
        return 0;
    }
    sim::ConfigResult config = sim::ParseConfig(sys::GetEnv("KESTREL_SIM").value_or(""));
    if (!config) {
        return Fail(config.error, 2);
    }
    if (!options.package.empty()) {
        const std::string error = TakePackageIds(options.package, *config.config);
        if (!error.empty()) {
            return Fail(error, 2);
        }
    }
    // Faults of the simulated bus rather than of the keyboard: a test tool does not put the system to
    // sleep, and who may open the hidraw node is the kernel's and udev's business.
    if (config.config->Has(sim::Fault::SuspendDuringWrite)) {
        std::fputs("kestrel-vkbd: suspend-during-write has no effect here: the system is not suspended\n", stderr);
    }
    if (config.config->Has(sim::Fault::NoPermission)) {
        std::fputs("kestrel-vkbd: no-permission has no effect here: run the updater as a user who may not open "
                   "the keyboard's node instead\n", stderr);
    }
    // The keyboard's own delays (the re-enumeration after EnterIap and ResetDevice) follow the
    // configured speed factor; the updater on the other side runs at its own pace.
    sys::SetTimeScale(config.config->timeScale);

    // SIGINT and SIGTERM end the service loop through a descriptor, so that the keyboard is
    // unplugged and the dump written on the main thread. Blocked before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        return Fail("cannot watch for SIGINT and SIGTERM", 1);
    }

    // A keyboard collection beside the vendor one needs numbered reports; the keyboard checks the
    // id of every request against the one it was given.
    if (options.keyboardCollection && config.config->reportId == 0) {
        config.config->reportId = vkbd::kDefaultVendorReportId;
    }
    const vkbd::DescriptorShape shape{config.config->reportId, options.keyboardCollection};
    const bool keyboardNoise = config.config->Has(sim::Fault::Noise);
    vkbd::CUhidBus::OpenResult bus = vkbd::CUhidBus::Open(options.uhidPath, shape, keyboardNoise);
    if (!bus.bus) {
        ::close(stopFd);
        return Fail(bus.error, 1);
    }
    sim::Keyboard keyboard(std::move(*config.config));
    keyboard.Connect(*bus.bus);
    const bool served = bus.bus->Run(keyboard, stopFd);
    keyboard.Disconnect();
    bus.bus.reset();
    ::close(stopFd);
    int code = served ? 0 : 1;
    if (!keyboard.GetConfig().dumpPath.empty() && !keyboard.WriteDump()) {
        code = Fail("cannot write the dump to " + keyboard.GetConfig().dumpPath, 1);
    }
    return code;
}
