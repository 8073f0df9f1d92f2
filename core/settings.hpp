#pragma once
// The global settings that start-up writes from the command line and the
// paths it builds. Written once by startup(), read everywhere after.

#include <string>

// -1 detect from the terminal, 0 monochrome, 1 colour, 2 black-and-white.
extern int display_mode;
// 0 changed cells only (BIOS), 1 the same (hardware), 2 ANSI console (DOS).
extern int output_method;
// Non-zero: no mouse reporting.
extern int no_mouse;

// Directory of the program file, ending in "/".
extern std::string exe_dir;
// Full path of the help file.
extern std::string help_path;
// Full paths of the scratch file and of the virtual memory backing file.
extern std::string scratch_path;
extern std::string vmem_path;
// Full path of the SYLK reader's index: the scratch file's with the
// extension ".000".
extern std::string sylk_index_path;
// The private directory that holds both scratch files when no prefix was
// given on the command line; empty otherwise. Removed at exit.
extern std::string scratch_dir;
// Buffered-file handle of the scratch file; -1 before it is created.
extern int scratch_handle;
