// CRC-32 as zip, PNG and zlib compute it (reflected polynomial 0xEDB88320, initial value and final
// XOR 0xFFFFFFFF). kestrel-pack stores one per image entry so that the reader can tell a package
// damaged on its way to the user from the one that was packed.
#pragma once

#include <cstdint>
#include <span>

#include "sys/Crc32.h"

namespace package {

using sys::Crc32;

// What an image entry carries: the CRC-32 of its image followed by its version record, both as they
// stand after descrambling.
inline uint32_t EntryCrc32(std::span<const uint8_t> image, std::span<const uint8_t> record) {
    return Crc32(record, Crc32(image));
}

} // namespace package
