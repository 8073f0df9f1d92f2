#pragma once
// Wiring of the window layer into the screen layer's key translation.

// Assigns the window layer's members of input_hooks(): area_flags,
// text_entry (while the Fix menu's Edt key is pressed), column_line_current,
// item_for_key (Esc and F1-F10), dos_shell (Ctrl+S) and redraw_windows
// (Ctrl+W: draw_all). app_init calls it before the upper layers register
// their members.
void ui_install();
