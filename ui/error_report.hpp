#pragma once
// report_error: how a failure reaches the user.

// Shows the message of `code` ("Disk file full" -2, "Disk I/O error" -3 and
// -10, "Memory full" -4, "Virtual memory full" -108, otherwise "Internal vmem
// error!! (%i)" with the code), beeps, waits for a key (reading the real
// keyboard while a macro executes, without cancelling it), clears the
// message line, releases the pressed item and raises the quiet code 1.
// Requires: an error trap is installed.
[[noreturn]] void report_error(int code);

// The text report_error shows for `code`, formatted into buf (at most size
// characters, not terminated). Answers its length.
int error_message(int code, char* buf, int size);
