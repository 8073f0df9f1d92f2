/*
 * Keeps one unowned link pointer per area, indexed by AreaKind, for lookup by kind or current
 * area.
 */
#include "ui/area_link.hpp"

namespace {
AreaLink* links[2] = {};
}  // namespace

void area_link_install(AreaKind area, AreaLink* link) { links[static_cast<int>(area)] = link; }

AreaLink* area_link(AreaKind area) { return links[static_cast<int>(area)]; }

AreaLink* area_current_link() { return area_link(area_current_kind()); }
