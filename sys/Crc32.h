// CRC-32 as zip, PNG and zlib compute it (reflected polynomial 0xEDB88320, initial value and final
// XOR 0xFFFFFFFF): the package's image checksums and the headless display's PNG chunks use it.
#pragma once

#include <cstdint>
#include <span>

namespace sys {

// The CRC-32 of `bytes` continued from `previous`, the finished CRC-32 of the bytes before them
// (0 for none), so Crc32(b, Crc32(a)) is the CRC-32 of a followed by b. "123456789" gives 0xCBF43926.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t previous = 0);

} // namespace sys
