#pragma once

// Little-endian fields and worksheet records for the tests of the binary
// formats (worksheets and dBASE tables): building files byte by byte and
// reading back what a writer wrote.

#include <cstddef>
#include <cstdint>
#include <string>

namespace binary_bytes {

// A 16-bit little-endian word.
inline std::string word(int w) {
  return {static_cast<char>(w & 0xFF), static_cast<char>((w >> 8) & 0xFF)};
}

// A worksheet record: opcode, body length, body.
inline std::string record(int opcode, const std::string& body) {
  return word(opcode) + word(static_cast<int>(body.size())) + body;
}

inline int u16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

inline long u32(const std::string& s, size_t at) { return u16(s, at) | long{u16(s, at + 2)} << 16; }

}  // namespace binary_bytes
