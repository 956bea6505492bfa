// `kestrel-pack --list`: what the package at the end of a file holds, read with the updater's own
// reader.
#pragma once

#include <filesystem>
#include <ostream>

namespace kpack {

// Prints the package to `out` and returns 0, or prints the reader's message to `err` and returns 1.
// Every entry shows its stored and computed CRC-32; a package whose checksums differ is printed
// and then refused like the updater refuses it (message to `err`, 1).
int ListPackage(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

} // namespace kpack
