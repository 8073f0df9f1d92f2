#include "ui/area_link.hpp"
#include "ui/window.hpp"

namespace {
AreaProvider providers[2];
}  // namespace

void area_provider_install(AreaKind area, const AreaProvider& provider) {
  providers[static_cast<int>(area)] = provider;
}

const AreaProvider& area_provider(AreaKind area) { return providers[static_cast<int>(area)]; }

const AreaProvider& area_current() { return area_provider(area_current_kind()); }
