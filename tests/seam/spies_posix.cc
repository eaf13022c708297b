// The spies on the Linux build: the test programs are linked with
// --wrap=Name for every call of calls.h, so the toolkit's and the driver's
// calls land in __wrap_Name, and __real_Name is our POSIX layer.
#include "tests/seam/dispatch.h"

using seam::internal::Role;

#define SEAM_CALL(result, name, bytes, role, failure, parameters, arguments)                 \
  extern "C" result __real_##name parameters;                                                \
  extern "C" result __wrap_##name parameters {                                               \
    return seam::internal::Dispatch<Role::role, decltype(__real_##name)>(                    \
        seam::Id::name, [&]() -> result { return failure; } SEAM_COMMA_ARGUMENTS arguments); \
  }
#define SEAM_COMMA_ARGUMENTS(...) , __VA_ARGS__
#define SEAM_EXTRA(id, text)
#include "tests/seam/calls.h"
#undef SEAM_CALL
#undef SEAM_EXTRA

namespace seam {
namespace internal {
void* RealFunction(Id id) {
  switch (id) {
#define SEAM_CALL(result, name, bytes, role, failure, parameters, arguments) \
  case Id::name:                                                             \
    return reinterpret_cast<void*>(&__real_##name);
#define SEAM_EXTRA(id, text)
#include "tests/seam/calls.h"
#undef SEAM_CALL
#undef SEAM_EXTRA
    default:
      return nullptr;
  }
}
}  // namespace internal
}  // namespace seam
