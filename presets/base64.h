#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Standard Base64 (RFC 4648 alphabet, "=" padding), as the scene names of a
// whole-configuration profile are written.

std::string Base64Encode(std::span<const uint8_t> bytes);

// Decodes into `out`, which the caller has zeroed: characters outside the
// alphabet (padding included) are skipped, and decoding stops once `out` is
// full. Returns the number of bytes written.
size_t Base64Decode(std::string_view text, std::span<uint8_t> out);
