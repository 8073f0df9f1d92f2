// Trawlex: extract tabular data from printed reports.

#include "app/main_loop.hpp"
#include "app/startup.hpp"

int main(int argc, char** argv) {
  startup(argc, argv);
  main_loop();
}
