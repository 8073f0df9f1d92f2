// Trawlex: extract tabular data from printed reports.

#include "core/main_loop.hpp"
#include "core/startup.hpp"

int main(int argc, char** argv) {
  startup(argc, argv);
  main_loop();
}
