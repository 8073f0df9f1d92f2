/*
 * Defines each global setting once, with the value it holds before start-up.
 */
#include "core/settings.hpp"

int display_mode = -1;
int output_method = 0;
int no_mouse = 0;
std::string exe_dir;
std::string help_path;
std::string scratch_path;
std::string vmem_path;
std::string sylk_index_path;
std::string scratch_dir;
int scratch_handle = -1;
