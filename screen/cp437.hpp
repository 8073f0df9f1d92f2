#pragma once
// The PC character set (code page 437) and UTF-8.
//
// Every code 0-255 has a glyph: 0x01-0x1F are the PC's symbols (0x10 ►,
// 0x11 ◄, 0x19 ↓, 0x1A →, 0x1B ←, 0x1E ▲, 0x1F ▼ ...), 0x7F is ⌂, 0x80-0xFF
// the accented letters, box drawing and mathematical signs (0xB3 │, 0xC4 ─,
// 0xD9 ┘, 0xC5 ┼, 0xDD ▌, 0xFA ·; the shades 0xB1 ░ light, 0xB2 ▓ dark,
// 0xB0 ▒); 0x00 shows as a blank. The table is a bijection on 1-255, so
// text typed in UTF-8 can be turned back into the PC character set.

#include <cstdint>
#include <string_view>

// The UTF-8 encoding of the glyph of `code` (1 to 3 bytes).
std::string_view cp437_to_utf8(uint8_t code);

// The Unicode code point of the glyph of `code`.
uint32_t cp437_code_point(uint8_t code);

// The PC code whose glyph is the code point `cp`, or -1 when there is none.
// Code points below 0x80 give themselves (controls included), so ASCII
// passes through unchanged.
int cp437_from_code_point(uint32_t cp);
