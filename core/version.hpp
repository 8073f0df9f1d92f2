#pragma once
// The program's name and version text as the user sees them: trawlex
// --version, the line a shell is started with, the first line of a
// recorded macro.

inline constexpr const char* kProgramName = "Trawlex";
inline constexpr const char* kVersionText = "v1.5b";
