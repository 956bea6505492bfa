// kestrel-vkbd's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>


namespace vkbd {

struct Options {
    bool keyboardCollection = false;
    std::string package;        // an updater with its package: the keyboard takes its ids; empty: none
    std::string uhidPath = "/dev/uhid";
    bool help = false;
};

struct OptionsResult {
    std::optional<Options> options;
    std::string error;
};

// `args` without the program name.
OptionsResult ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

} // namespace vkbd
