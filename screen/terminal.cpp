// The terminal itself: headless or not, the output buffer and its sink, the
// modes the program takes and gives back, the size and SIGWINCH, job control
// (SIGTSTP and SIGCONT), and the capture mode the tests use.
//
// Job control, interactive only:
//
//   running --SIGTSTP / Ctrl+Z (term_suspend)--> on_stop: what is taken is
//     remembered in stopped_*, terminal_restore, the default stop
//   stopped --SIGCONT--> on_continue: term_resume_pending
//   pending --screen_flush (term_take_back)--> the remembered modes (or, after
//     a plain SIGSTOP, the modes still held) set again, the whole screen
//     repainted

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "screen/platform.hpp"
#include "screen/term_internal.hpp"
#include "support/charset.hpp"

volatile sig_atomic_t term_resize_pending = 0;
volatile sig_atomic_t term_resume_pending = 0;

namespace {

enum class Sink { Headless, Terminal, Capture };

bool initialised = false;
bool stdout_tty = false;
bool stdin_tty = false;
Sink sink = Sink::Headless;
Sink sink_before_capture = Sink::Headless;

std::string pending;   // collected by term_out, sent by term_send
std::string captured;  // capture mode's "terminal"
int capture_columns = 80;
int capture_rows = 25;

struct termios saved_termios;
bool have_saved_termios = false;

// What the program has taken; undone by terminal_restore.
volatile sig_atomic_t taken_screen = 0;
volatile sig_atomic_t taken_mouse = 0;
volatile sig_atomic_t taken_raw = 0;

// What was taken when a stop gave it back; taken again at the resume.
volatile sig_atomic_t stopped_screen = 0;
volatile sig_atomic_t stopped_mouse = 0;
volatile sig_atomic_t stopped_raw = 0;
// SIGTSTP is handled (an interactive terminal, and the signal was not
// ignored when the program started).
bool job_control = false;

// The sequences, fixed so that the signal path needs no formatting.
//   screen: alternate screen with the cursor saved, attributes off, line
//   wrap off, steady underline cursor
constexpr char kTakeScreen[] = "\x1b[?1049h\x1b[0m\x1b[?7l\x1b[4 q";
//   attributes off, line wrap on, default cursor shape, cursor shown,
//   alternate screen left (the cursor comes back where it was)
constexpr char kReleaseScreen[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
//   any-motion tracking with SGR coordinates
constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// write() until done; gives up on errors other than EINTR.
void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The signal-safe path: to the terminal now, bypassing `pending`.
void send_now(const char* text, size_t n) {
  if (sink == Sink::Terminal) {
    write_all(STDOUT_FILENO, text, n);
  } else if (sink == Sink::Capture) {
    captured.append(text, n);
  }
}

void on_winch(int) { term_resize_pending = 1; }

// Gives the terminal back and remembers what to take again.
void release_for_stop() {
  if (taken_screen || taken_mouse || taken_raw) {
    stopped_screen = taken_screen;
    stopped_mouse = taken_mouse;
    stopped_raw = taken_raw;
  }
  terminal_restore();
}

void on_continue(int) { term_resume_pending = 1; }

void install_stop_handler();

// SIGTSTP: the terminal is the user's again before the process stops (the
// signal's default action, let through for the moment); it goes on here
// after SIGCONT.
void on_stop(int) {
  const int saved_errno = errno;
  release_for_stop();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);
  install_stop_handler();
  term_resume_pending = 1;
  errno = saved_errno;
}

void install_stop_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
}

// A shell without job control starts the program with SIGTSTP ignored; that
// stays so, and Ctrl+Z does nothing.
void install_job_control() {
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  install_stop_handler();
  struct sigaction sa {};
  sa.sa_handler = on_continue;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a resume wakes a waiting poll
  sigaction(SIGCONT, &sa, nullptr);
  job_control = true;
}

void install_winch() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a resize wakes a waiting poll
  sigaction(SIGWINCH, &sa, nullptr);
}

}  // namespace

// ---- platform.hpp: modes ----

void platform_init() {
  if (initialised) return;
  initialised = true;
  stdout_tty = isatty(STDOUT_FILENO) == 1;
  stdin_tty = isatty(STDIN_FILENO) == 1;
  sink = stdout_tty ? Sink::Terminal : Sink::Headless;
  if (stdin_tty && stdout_tty && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
    have_saved_termios = true;
  }
  if (sink == Sink::Terminal) install_winch();
  if (sink == Sink::Terminal && have_saved_termios) install_job_control();
}

bool headless() { return sink == Sink::Headless; }

void headless_echo(const char* text, int length) {
  if (sink != Sink::Headless || !initialised) return;
  std::string line = "trawlex: ";
  const CharTable& table = char_table();
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      line += ' ';
    } else {
      char glyph[4];
      line.append(glyph, static_cast<size_t>(utf8_encode(table.glyph_of(c), glyph)));
    }
  }
  line += '\n';
  write_all(STDERR_FILENO, line.data(), line.size());
}

void terminal_restore() {
  if (taken_mouse) {
    send_now(kMouseOff, sizeof kMouseOff - 1);
    taken_mouse = 0;
  }
  if (taken_screen) {
    send_now(kReleaseScreen, sizeof kReleaseScreen - 1);
    taken_screen = 0;
  }
  if (taken_raw) {
    if (have_saved_termios && sink == Sink::Terminal) {
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    }
    taken_raw = 0;
  }
}

// ---- platform.hpp: capture mode ----

void term_capture(bool on) {
  if (on) {
    if (sink != Sink::Capture) sink_before_capture = sink;
    sink = Sink::Capture;
    captured.clear();
    pending.clear();
    capture_columns = 80;
    capture_rows = 25;
    term_resize_pending = 0;
    term_resume_pending = 0;
  } else if (sink == Sink::Capture) {
    taken_screen = 0;
    taken_mouse = 0;
    taken_raw = 0;
    stopped_screen = 0;
    stopped_mouse = 0;
    stopped_raw = 0;
    term_resume_pending = 0;
    pending.clear();
    captured.clear();
    sink = sink_before_capture;
  }
}

std::string term_take_output() {
  std::string out;
  out.swap(captured);
  return out;
}

void term_capture_resize(int columns, int rows) {
  capture_columns = columns;
  capture_rows = rows;
  term_resize_pending = 1;
}

// ---- term_internal.hpp ----

bool term_suspend() {
  if (sink == Sink::Capture) {
    // What the stop does to the terminal, without stopping.
    release_for_stop();
    term_resume_pending = 1;
    return true;
  }
  if (!job_control) return false;
  term_send();
  // The whole process group stops, as when the terminal sends the signal.
  ::kill(0, SIGTSTP);
  return true;
}

bool term_take_back() {
  if (!term_resume_pending) return false;
  term_resume_pending = 0;
  if (sink == Sink::Headless) return false;
  // After a plain SIGSTOP nothing was given back, but the shell may have
  // set its own modes meanwhile: what is held is set again too.
  const bool screen = stopped_screen || taken_screen;
  const bool mouse = stopped_mouse || taken_mouse;
  const bool raw = stopped_raw || taken_raw;
  stopped_screen = 0;
  stopped_mouse = 0;
  stopped_raw = 0;
  if (raw) {
    taken_raw = 0;
    term_raw(true);
  }
  if (screen) {
    taken_screen = 0;
    term_take_screen();
  }
  if (mouse) {
    taken_mouse = 0;
    term_mouse(true);
  }
  return screen;
}

bool term_active() { return sink != Sink::Headless; }
bool term_capturing() { return sink == Sink::Capture; }

void term_out(std::string_view bytes) {
  if (sink != Sink::Headless) pending.append(bytes);
}

void term_send() {
  if (pending.empty()) return;
  send_now(pending.data(), pending.size());
  pending.clear();
}

void term_discard() { pending.clear(); }

void term_take_screen() {
  if (sink == Sink::Headless) return;
  term_send();
  send_now(kTakeScreen, sizeof kTakeScreen - 1);
  taken_screen = 1;
}

void term_release_screen() {
  if (!taken_screen) return;
  term_send();
  send_now(kReleaseScreen, sizeof kReleaseScreen - 1);
  taken_screen = 0;
}

void term_mouse(bool on) {
  if (sink == Sink::Headless || (on == (taken_mouse != 0))) return;
  term_send();
  if (on) {
    send_now(kMouseOn, sizeof kMouseOn - 1);
  } else {
    send_now(kMouseOff, sizeof kMouseOff - 1);
  }
  taken_mouse = on ? 1 : 0;
}

void term_raw(bool on) {
  if (sink == Sink::Capture) {
    taken_raw = on ? 1 : 0;
    return;
  }
  if (sink != Sink::Terminal || !have_saved_termios) return;
  if (on) {
    struct termios t = saved_termios;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) taken_raw = 1;
  } else if (taken_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    taken_raw = 0;
  }
}

void term_drop_input() {
  if (sink == Sink::Terminal) tcflush(STDIN_FILENO, TCIFLUSH);
}

void term_size(int* columns, int* rows) {
  *columns = 80;
  *rows = 25;
  if (sink == Sink::Capture) {
    *columns = capture_columns;
    *rows = capture_rows;
    return;
  }
  struct winsize ws {};
  if (sink == Sink::Terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
      ws.ws_row > 0) {
    *columns = ws.ws_col;
    *rows = ws.ws_row;
  }
}

void term_sleep(int ms) {
  if (sink == Sink::Capture || ms <= 0) return;
  struct pollfd none {};
  none.fd = -1;
  poll(&none, 1, ms);
}

bool input_polled() { return sink == Sink::Terminal; }

bool term_interactive() {
  return sink == Sink::Capture || (sink == Sink::Terminal && have_saved_termios);
}
