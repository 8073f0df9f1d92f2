/*
 * Keeps one provider per area and one macro link for callers to read; the macro wrappers test
 * their pointer before calling, so a null one gives mode 0 or drops the text.
 */
#include "ui/area_link.hpp"
#include "ui/macro_link.hpp"
#include "ui/window.hpp"

namespace {
AreaProvider providers[2];
MacroLink link;
}  // namespace

void area_provider_install(AreaKind area, const AreaProvider& provider) {
  // The enum's value is the index, so it has to be 0 or 1.
  providers[static_cast<int>(area)] = provider;
}

const AreaProvider& area_provider(AreaKind area) { return providers[static_cast<int>(area)]; }

const AreaProvider& area_current() { return area_provider(area_current_kind()); }

void macro_link_install(const MacroLink& l) { link = l; }
const MacroLink& macro_link() { return link; }

int macro_link_mode() { return link.mode != nullptr ? link.mode() : 0; }

void macro_link_journal(int kind, std::string_view text) {
  if (link.journal_write != nullptr) link.journal_write(kind, text);
}
