#pragma once
// What the files of storage/ share: holding signals back while a file is
// made and recorded for the signal path.
//
// A terminating signal's handler removes the files this run made, as far as
// it knows them (bf_unlink_created, output_file_remove_pending). A signal
// that arrives after a file is made but before it is recorded would leave
// the file behind, so the two steps run with signals held: they arrive,
// and are handled, right after.

#include <signal.h>

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};
