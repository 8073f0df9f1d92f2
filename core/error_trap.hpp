#pragma once
// The error trap: how every failure in Trawlex travels.
//
// Code at any depth abandons the current command with raise_error(code); the
// code unwinds (as a C++ exception, so RAII cleans up on the way) to the
// innermost run_protected, which returns it as its result. Traps nest to any
// depth and each run_protected removes exactly its own trap.
//
// Codes: negative = failure (the message for each is chosen by report_error),
// 1 = abandon quietly (a failure that has already been reported), 0 is never
// raised. Only run_protected catches broadly; no other code catches
// RaisedError.

#include <new>
#include <type_traits>
#include <utility>

// Codes with a message of their own; any other negative code is shown as an
// internal error with its number.
enum : int {
  kErrQuiet = 1,
  kErrDiskFull = -2,
  kErrDiskIo = -3,
  kErrMemoryFull = -4,
  kErrWorkFileIo = -10,
  kErrVmemFull = -108,
};

// What raise_error throws. Not to be caught outside run_protected.
struct RaisedError {
  int code;
};

// Detail stored by raise_error_with (a file name or record involved). Written
// only, kept for a debugger.
extern const void* error_detail;

// Number of run_protected calls that have not yet returned.
int trap_depth();

// Unwinds to the innermost run_protected with `code` as its result.
// Requires: a trap is installed (trap_depth() > 0); code != 0.
[[noreturn]] void raise_error(int code);

// Stores `detail` in error_detail, then raises `code`.
[[noreturn]] void raise_error_with(int code, const void* detail);

namespace trap_internal {
struct TrapScope {
  TrapScope();
  ~TrapScope();
  TrapScope(const TrapScope&) = delete;
  TrapScope& operator=(const TrapScope&) = delete;
};
}  // namespace trap_internal

// Calls fn() under a new trap. Returns fn's result (0 when fn returns void),
// or the code raised inside it. An allocation failure of the C++ heap inside
// fn is taken as a raise of "Memory full" (-4).
template <class Fn>
int run_protected(Fn&& fn) {
  trap_internal::TrapScope scope;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
      std::forward<Fn>(fn)();
      return 0;
    } else {
      return static_cast<int>(std::forward<Fn>(fn)());
    }
  } catch (const RaisedError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return kErrMemoryFull;
  }
}
