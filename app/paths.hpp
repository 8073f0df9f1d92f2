#pragma once
// Where Trawlex's files live: the program's directory, the help file and the
// scratch files. Paths are kept whole, however long.

#include <string>

// Sets exe_dir, help_path, scratch_path, vmem_path and sylk_index_path (the
// scratch path with the extension ".000"; core/settings.hpp).
// help_option: the value of the h option or nullptr. scratch_prefix: the
// value of the t option or nullptr; with it both scratch paths are that
// prefix followed directly by "trwl.tmp" and "vmem.tmp". Without it a private
// directory is made under $TMPDIR (else /tmp) and recorded in scratch_dir; if
// that cannot be made, the paths name the directory that was asked for and
// creating the scratch file fails later with its usual message.
void build_paths(const char* help_option, const char* scratch_prefix);

// Removes the private scratch directory build_paths made, if any (the
// scratch files in it go with bf_delete, storage/buffered_file.hpp, the
// SYLK index with sylk_index_remove; a directory that still holds anything
// stays). Uses only rmdir on a path
// prepared by build_paths, so it may be called from a signal handler.
void remove_scratch_dir();
