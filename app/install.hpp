#pragma once
// Wiring of the program: every registration the upper layers make into the
// lower ones at start-up (menu actions, window routines, key translation,
// the areas' sides, the format readers and writers).

// Installs everything. Requires: the windows exist (windows_reset).
void app_install();
