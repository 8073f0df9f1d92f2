#pragma once
// The buffered file layer: up to four open files whose contents are cached in
// 2048-byte block buffers, for the Report File, the scratch file and the
// backing file of the vmem store. Output files do not use it.
//
// A file is a sequence of blocks; block b covers offsets b*2048 .. b*2048+2047.
// Block numbers are 32-bit, so files up to 4 GB (and beyond) are handled.
// All buffers form one list in recency order: a hit moves the buffer to the
// head, a miss takes the tail buffer, writing it back first when dirty. A
// block is read whole on first touch (with the blocks after it when the
// file is being read in order) and written back only when evicted,
// when its file is closed or discarded, or when the layer is suspended.
//
// With fewer than four buffers the layer runs in direct mode: every call
// goes straight to the operating system and file numbers are its
// descriptors. Results follow the layer's conventions: -1 is the general
// failure, -200 a failed write-back, -201 a failed block read.
//
// Lifecycle: bf_init before any file is touched; bf_suspend / bf_resume
// around a child process; bf_release at exit.
//
// Scratch files (the vmem store's backing file, the work file, the SYLK
// index) are made with bf_create and go with bf_delete. bf_create never
// takes over a name that exists (a file, a link, anything), creates the
// file readable by its owner only and holds an exclusive lock on it while it
// is open, so another process can tell that it is in use (bf_in_use). Only a
// file bf_create made is ever unlinked by this layer (bf_delete, and
// bf_unlink_created on a terminating signal's way out).

#include <cstdint>

inline constexpr int kBfBlockSize = 2048;
inline constexpr int kBfFiles = 4;
// Buffers obtained by bf_init unless a test sets a smaller budget (4 MiB).
inline constexpr int kBfDefaultBuffers = 2048;

enum : int {
  kBfErrWriteBack = -200,  // a dirty block could not be written back whole
  kBfErrBlockRead = -201,  // a block could not be read
};

// Obtains the block buffers and marks the four file entries free. Returns the
// number of buffers obtained (1 at once when already in direct mode); below
// four the layer gives them back and enters direct mode. 0 means no memory.
int bf_init();

// Closes every open file (writing back its dirty blocks), gives every buffer
// back and leaves direct mode, so that bf_init may start afresh.
void bf_release();

// Opens an existing file. Access mode: 0 read, 1 write, 2 read and write
// (write-only is opened for reading too, because blocks are read before they
// are changed). Returns the file number 0..3, or -1 when the file cannot be
// opened, is not a regular file (a directory, a pipe, a device) or four
// files are open.
[[nodiscard]] int bf_open(const char* name, int access_mode);

// Creates a new file for reading and writing, exclusively: fails when the
// name exists, whatever it is (a symbolic link is never followed). Mode
// 0600; the file is locked (flock, exclusive) until it is closed. Result as
// bf_open; on failure errno tells why (EEXIST: the name exists).
[[nodiscard]] int bf_create(const char* name);

// True when `name` is a regular file that another open file holds the lock
// of: a scratch file of a copy of the program that is running. Touches
// nothing else (no link is followed, nothing is changed).
bool bf_in_use(const char* name);

// Unlinks the name of a file bf_create made (while it is still open and
// locked) and closes it, its dirty blocks dropped unwritten. A file opened
// with bf_open is only closed. 1, or 0 for a file number outside 0..3.
int bf_delete(int file);

// For the way out of a terminating signal: unlinks the name of every file
// bf_create made that is still open. Async-signal-safe (unlink only).
void bf_unlink_created();

// Writes back the file's dirty blocks (a failure there is not reported),
// frees its buffers and closes it; a file bf_create made stays on disk. 1,
// or 0 for a file number outside 0..3.
int bf_close(int file);

// As bf_close, but the file's dirty blocks are dropped unwritten.
int bf_discard(int file);

// Reads up to `count` bytes at the file position. Returns the bytes read (0
// at the end of the file), -1 for a bad file number or a negative position,
// or -200 / -201 when a block transfer failed.
[[nodiscard]] int bf_read(int file, void* buffer, int count);

// Writes `count` bytes at the file position. Returns the bytes written, 0
// when the disk has no room for the growth (nothing is written then), -1 for
// a bad file number or a negative position, or -200 / -201.
// Callers treat a result below `count` as "Disk file full" (-2). The file
// system is asked for its free space when the file grows past what its
// last answer allowed, and at least every megabyte of growth; space another
// program takes in between shows as a failed write-back.
[[nodiscard]] int bf_write(int file, const void* buffer, int count);

// Moves the file position. origin 0: from the start; 1: from the current
// position; 2: from the written end (the highest end offset written through
// the layer since the file was opened, not the file's size). Returns the
// file number on success; -1 for another origin or a position that would be
// negative (the position then becomes -1); -2 for a bad file number.
// In direct mode: 0 or -1, and origin 2 is the end of the file.
int bf_seek(int file, int64_t offset, int origin);

// The size of the open file: what the system has of it now (fstat), or the
// end written through the layer when that lies further. -1 for a bad file
// number or when the system cannot tell.
[[nodiscard]] int64_t bf_size(int file);

// Reads like bf_read; when a line feed is among the bytes read, the result is
// the line up to and including it and the position is left just after it.
// Without a line feed the result is what bf_read returned.
[[nodiscard]] int bf_read_line(int file, void* buffer, int count);

// Before a child process: writes back every dirty block of an open file and
// gives the buffers back; files stay open with their positions. A buffer
// whose write-back fails is kept, so no data is lost. 1, or 0 in direct mode.
int bf_suspend();

// After a child process: obtains buffers again (no minimum). Returns their
// number, -1 when none was obtained (reads and writes then fail with -201
// until a later bf_resume succeeds), 0 in direct mode.
int bf_resume();

// 1 when the layer runs in direct mode.
bool bf_direct_mode();

// ---- Test hooks -------------------------------------------------------------

// Number of buffers bf_init and bf_resume try to obtain (default
// kBfDefaultBuffers). Takes effect at the next bf_init or bf_resume.
void bf_set_buffer_budget(int buffers);

// Fault plan for the operating-system transfers of the layer. A count of n
// lets n calls of that kind succeed and makes call n+1 fail: a write then
// transfers only part of its bytes, a read fails outright. After the fault
// the count is off again, unless `persistent`, when every later call fails.
// A negative count never fails. free_space >= 0 replaces the free bytes that
// the file system reports.
struct BfFaultPlan {
  long writes_before_fault = -1;
  long reads_before_fault = -1;
  bool persistent = false;
  int64_t free_space = -1;
};
void bf_set_faults(const BfFaultPlan& plan);

// Operating-system transfers made so far (reads and writes), for tests that
// move a failure point across a run.
long bf_os_reads();
long bf_os_writes();
