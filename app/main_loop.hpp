#pragma once
// The main loop: one thread, one loop. Every input event goes to the window
// item it is aimed at; every failure raised inside a handler ends at the
// loop's trap, is reported, and the loop starts again from a clean state.

// The dispatcher loop; runs under the loop's trap and never returns normally.
int main_loop_body();

// Runs main_loop_body for ever, reporting every negative code that reaches
// its trap. Does not return; the program ends through the Xit command.
[[noreturn]] void main_loop();
