#include "platform/host_error.h"

#include "platform/posix/internal.h"

namespace platform {
namespace {

thread_local HostError t_last;

}  // namespace

void ClearHostError() { t_last = HostError{}; }

HostError LastHostError() { return t_last; }

namespace internal {

void NoteHostError(const std::string& path, const std::string& host, int error) {
  t_last = HostError{error, path, host};
}

}  // namespace internal
}  // namespace platform
