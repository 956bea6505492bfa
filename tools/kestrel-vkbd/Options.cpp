/*
 * Turns kestrel-vkbd's arguments into Options, or into an error message that main prints with the
 * usage. Flags may come in any order, and at most one positional argument names the updater.
 */
#include "tools/kestrel-vkbd/Options.h"

namespace vkbd {

// Printed to stdout for --help and to stderr after a parse error.
const char* const kUsage =
    "usage: kestrel-vkbd [--keyboard-collection] [--uhid PATH] [UPDATER]\n"
    "Serves the simulated Kestrel keyboard through the kernel's uhid interface until interrupted.\n"
    "  UPDATER                an updater carrying a firmware package: the keyboard takes its\n"
    "                         USB ids and hardware id (otherwise those of KESTREL_SIM)\n"
    "  --keyboard-collection  the application-mode device is also a keyboard, with numbered\n"
    "                         reports (the vendor ones: KESTREL_SIM's report-id=, or 2)\n"
    "  --uhid PATH            the uhid device node (default /dev/uhid)\n"
    "The keyboard is configured by KESTREL_SIM, as the simulated keyboard of the updater\n"
    "(report-id=N numbers the vendor reports).\n"
    "Needs the uhid module (sudo modprobe uhid) and root or access to /dev/uhid.\n";

// A lone "-" counts as a positional argument because only arguments longer than one character are
// treated as options. --uhid needs a non-empty value, which may itself start with '-', and a later
// --uhid replaces an earlier one. --help does not stop parsing, so an error after it still fails.
OptionsResult ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--keyboard-collection") {
            options.keyboardCollection = true;
        } else if (arg == "--uhid") {
            if (i + 1 == args.size() || args[i + 1].empty()) {
                return {std::nullopt, "--uhid needs a path"};
            }
            options.uhidPath = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return {std::nullopt, "unknown option " + arg};
        } else if (!options.package.empty()) {
            return {std::nullopt, "more than one updater given: " + arg};
        } else {
            options.package = arg;
        }
    }
    return {options, {}};
}

} // namespace vkbd
