#pragma once
// The 8-bit code pages Trawlex knows: code page 437 (the PC character set,
// in which DOS print-outs are written), Windows-1252 (a superset of the
// printable part of Latin-1) and ISO-8859-1 (Latin-1 itself, whose bytes
// 0x80-0x9F are the C1 controls: what SYLK readers take a file's bytes as).
// Each byte 0-255 of a page stands for one Unicode character; bytes 0-127
// are ASCII in all three.
//
// Code page 437 here is the program's own glyph table: 0x01-0x1F are the PC
// symbols (0x10 ►, 0x1A →, 0x1B ← ...), 0x7F is ⌂, and 0xB1 is the light
// shade ░ and 0xB0 the medium one ▒ (the map draws with 0xB1 and 0xB2), the
// one place where it differs from IBM's chart. It is a bijection on 1-255;
// 0x00 shows as a blank. Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// unassigned: they stand for the C1 control of the same number, as in
// Latin-1.

#include <cstdint>

enum class CodePage : uint8_t { Cp437, Cp1252, Latin1 };

// The page's name as the program shows it: "code page 437", "Windows-1252",
// "Latin-1".
const char* codepage_name(CodePage page);

// The character of `byte` as text: bytes 0-127 give themselves (controls
// included), 128-255 the page's character.
char32_t codepage_char(CodePage page, uint8_t byte);

// What the screen shows for `byte` of code page 437: its glyph, for the
// control codes too (0x00 a blank).
char32_t cp437_glyph(uint8_t byte);

// The byte of code page 437 whose glyph (cp437_glyph) is `ch`, the PC
// symbols of the control codes included; -1 when no byte shows it. Printable
// ASCII gives itself.
int cp437_glyph_byte(char32_t ch);

// The byte of `page` that stands for `ch`, or -1 when the page has none.
// Characters below 0x80 give themselves.
int codepage_byte(CodePage page, char32_t ch);
