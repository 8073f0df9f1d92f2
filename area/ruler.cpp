/*
 * Draws the top line's fixed parts and looks up the current area on each call, keeping no state
 * here.
 */
#include "area/ruler.hpp"

#include "area/area_cursor.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "ui/status_line.hpp"
#include "ui/window.hpp"

void ruler_window_draw(Areas& areas, Window* window) {
  const uint8_t attr = attr_table[window->colour];
  cursor_hide();
  // Must precede the label, which lies inside the blanked columns 8 to 79; columns 0 to 7 are left
  // alone.
  screen_fill(8, 0, 79, 0, ' ', attr);
  screen_write("Col:     Line:", 60, 0, attr);
  area_current_side(areas).ruler_draw();
  cursor_show();
  position_show(true);
}

void ruler_window_select(Areas& areas, int select, Window* window, WindowItem* item) {
  area_current_side(areas).ruler_select(select, window, item);
}
