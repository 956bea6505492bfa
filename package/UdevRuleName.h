// The name of the keyboard's udev rule file, /etc/udev/rules.d/70-kestrel-<name>.rules, taken from
// the package's product name. kestrel-pack --udev-rules writes the file under this name and the
// updater names the same file when it may not open the keyboard, so both always agree.
#pragma once

#include <string>
#include <string_view>

namespace package {

// The <name>: the ASCII letters and digits of `product` in lower case, every run of anything else
// (other characters included) one '-', none at either end, at most 64 characters; "keyboard" when
// nothing is left.
std::string UdevRuleName(std::u16string_view product);

// The whole path, /etc/udev/rules.d/70-kestrel-<name>.rules.
std::string UdevRulePath(std::u16string_view product);

} // namespace package
