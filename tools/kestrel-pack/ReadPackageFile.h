// Reading the package at the end of a file for kestrel-pack's --list and --udev-rules, with the
// updater's own reader, so that the tool refuses exactly what the updater refuses.
#pragma once

#include <filesystem>
#include <ostream>

#include "package/ReadPackage.h"

namespace kpack {

// True when the package was read. On a refusal the updater's message goes to `err` on a line of its
// own, then a "kestrel-pack: " line that says what was wrong. With verifyChecksums false a package
// whose checksums differ is read all the same (--list shows them).
bool ReadPackageFile(package::FwPackage& pkg, const std::filesystem::path& file, std::ostream& err,
                     bool verifyChecksums = true);

} // namespace kpack
