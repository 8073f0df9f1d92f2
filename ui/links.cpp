#include "ui/area_link.hpp"
#include "ui/macro_link.hpp"
#include "ui/window.hpp"

namespace {
AreaProvider providers[2];
MacroLink link;
}  // namespace

void area_provider_install(int area, const AreaProvider& provider) {
  providers[area == kAreaPaste ? 1 : 0] = provider;
}

const AreaProvider& area_provider(int area) { return providers[area == kAreaPaste ? 1 : 0]; }

const AreaProvider& area_current() {
  return area_provider((area_flags & kAreaReport) != 0 ? kAreaReport : kAreaPaste);
}

void macro_link_install(const MacroLink& l) { link = l; }
const MacroLink& macro_link() { return link; }

int macro_link_mode() { return link.mode != nullptr ? link.mode() : 0; }

void macro_link_journal(int kind, std::string_view text) {
  if (link.journal_write != nullptr) link.journal_write(kind, text);
}
