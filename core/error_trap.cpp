#include "core/error_trap.hpp"

#include <cassert>
#include <cstdlib>

const void* error_detail = nullptr;

namespace {
int depth = 0;
}  // namespace

int trap_depth() { return depth; }

trap_internal::TrapScope::TrapScope() { ++depth; }
trap_internal::TrapScope::~TrapScope() { --depth; }

void raise_error(int code) {
  assert(code != 0);
  // With no trap the raise would end the process through std::terminate; say
  // why instead of leaving a bare abort.
  if (depth == 0) std::abort();
  throw RaisedError{code};
}

void raise_error_with(int code, const void* detail) {
  error_detail = detail;
  raise_error(code);
}
