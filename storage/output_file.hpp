#pragma once
// Output files that appear whole or not at all.
//
// An OutputFile writes a file the user named (an Out command's target, a
// macro file) so that the name never shows a half-written file: the bytes go
// to a new file in the target's directory, which takes the target's place
// only when every byte is written and on disk. commit(): fsync the new file,
// give it the target's name (rename over an existing target), fsync the
// directory. Until then the target, if there is one, is exactly as it was;
// on any failure, and when the object goes away without a commit, the new
// file is removed and the target keeps its old bytes.
//
//   open() --> [new file, fd()] --commit()--> target replaced  (true)
//                   |                    \--> failure: new file removed (false)
//                   \--abandon() / destructor--> new file removed
//
// The new file. Where the file system allows it (O_TMPFILE, on ext4, tmpfs,
// xfs, btrfs) it has no name until commit links it in, so a crash or a
// kill -9 at any point before the commit leaves nothing behind; the only
// window is between the two system calls that name it and rename it over an
// existing target. Elsewhere it is ".NAME.XXXXXX" beside the target, created
// exclusively (never through a link); output_file_remove_pending removes
// such a name on a terminating signal's way out. The new file gets the
// target's permission bits (and owner and group, where the system lets us)
// when the target exists, 0666 less the umask otherwise. Renaming makes a
// new inode: hard links to the old target keep the old bytes.
//
// Targets that are not plain files. A symbolic link is followed: the file
// it names is replaced and the link stays (a link to nothing is replaced by
// the new file). An existing target that is not a regular file (a device
// such as /dev/null or /dev/full, a FIFO) cannot be replaced: it is opened
// and written directly, and commit() only closes it (/dev/full then reports
// its full disk through the writes). A directory is refused.

#include <string>

// How the new file starts.
enum class OutputStart {
  Empty,         // no bytes
  CopyOfTarget,  // a copy of the target's bytes, positioned at the start,
                 // for a writer that changes an existing file (dBASE append)
};

// What went wrong, for the caller's message.
enum class OutputFailure {
  None,
  Create,  // the new file cannot be made (directory missing or not writable,
           // the target a directory, a FIFO nobody reads); "Can't create file"
  Read,    // CopyOfTarget: the target cannot be read; "Can't open file"
  Full,    // no room (ENOSPC, EDQUOT) for the copy or at commit; "Disk file full"
  Io,      // another failure of sync or rename at commit
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { abandon(); }
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the new file for `target` (a path as the user typed it). False on
  // failure (failure() and error() say why); nothing is left behind then.
  // Requires: not open.
  [[nodiscard]] bool open(const std::string& target, OutputStart start = OutputStart::Empty);

  // The new file's descriptor, open for reading and writing; -1 when not
  // open. The caller writes through it and never closes it.
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Makes the new file the target (see the top of this file). True when
  // the target now holds exactly the bytes written. False on failure: the
  // new file is removed and the target is as it was. Either way the object
  // is closed afterwards. Requires: open.
  [[nodiscard]] bool commit();

  // Removes the new file; the target stays as it was. Nothing when not open.
  void abandon();

  OutputFailure failure() const { return failure_; }
  int error() const { return error_; }  // the errno of the failure

 private:
  bool fail(OutputFailure failure, int error);
  bool open_in_place(const std::string& path);
  bool open_new(const std::string& path, bool target_exists, unsigned mode, unsigned uid,
                unsigned gid);
  bool copy_target();
  bool name_new_file();
  void forget();

  int fd_ = -1;
  std::string target_;     // the file to replace: the user's path, links followed
  std::string temp_;       // the new file's name, while it has one
  bool unnamed_ = false;   // O_TMPFILE: the new file has no name yet
  bool in_place_ = false;  // a device or FIFO written directly
  bool target_exists_ = false;
  int pending_slot_ = -1;  // where temp_ is kept for the signal path
  OutputFailure failure_ = OutputFailure::None;
  int error_ = 0;
};

// For the way out of a terminating signal (and the exit handler): unlinks
// every named new file of an OutputFile not yet committed. Async-signal-safe
// (unlink only).
void output_file_remove_pending();

// ---- Test hooks ----

// Points of commit() at which a test stops the process with SIGKILL, as a
// crash would: before the new file is synced, after it is synced (before it
// gets a name), after the target was replaced.
enum class OutputKillPoint { None, BeforeSync, AfterSync, AfterRename };
void output_file_test_kill_at(OutputKillPoint point);

// Makes every new file a named one (".NAME.XXXXXX"), as on a file system
// without O_TMPFILE.
void output_file_test_named_only(bool on);
