// The spies on the Linux build: the test programs are linked with
// --wrap=Name for every call of the list (platform/win32_calls.h), so the
// toolkit's and the driver's calls land in __wrap_Name, and __real_Name is
// our POSIX layer.
#include "tests/seam/dispatch.h"

using seam::internal::Role;

#define WIN32_CALL(result, name, bytes, role, failure, parameters, arguments)                \
  extern "C" result __real_##name parameters;                                                \
  extern "C" result __wrap_##name parameters {                                               \
    return seam::internal::Dispatch<Role::role, decltype(__real_##name)>(                    \
        seam::Id::name, [&]() -> result { return failure; } SEAM_COMMA_ARGUMENTS arguments); \
  }
#define SEAM_COMMA_ARGUMENTS(...) , __VA_ARGS__
#include "platform/win32_calls.h"
#undef WIN32_CALL

namespace seam {
namespace internal {
void* RealFunction(Id id) {
  switch (id) {
#define WIN32_CALL(result, name, bytes, role, failure, parameters, arguments) \
  case Id::name:                                                              \
    return reinterpret_cast<void*>(&__real_##name);
#include "platform/win32_calls.h"
#undef WIN32_CALL
    default:
      return nullptr;
  }
}
}  // namespace internal
}  // namespace seam
