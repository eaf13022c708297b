// The registry of live layer objects. Handles are the objects' addresses;
// looking them up here first is what makes a double close or a handle of the
// wrong kind a refused call rather than undefined behaviour.
#include <mutex>
#include <unordered_map>

#include "platform/posix/internal.h"

namespace platform {
namespace internal {
namespace {

std::mutex g_mutex;

std::unordered_map<const void*, Object*>& Objects() {
  // Never destroyed: objects may be released from other static destructors.
  static auto* objects = new std::unordered_map<const void*, Object*>();
  return *objects;
}

}  // namespace

void Register(Object* object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Objects()[object] = object;
}

void Unregister(Object* object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Objects().erase(object);
}

Object* Lookup(const void* handle, Kind kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Objects().find(handle);
  if (it == Objects().end() || it->second->kind != kind) return nullptr;
  return it->second;
}

void ForEach(Kind kind, const std::function<void(Object*)>& visit) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& entry : Objects()) {
    if (entry.second->kind == kind) visit(entry.second);
  }
}

}  // namespace internal
}  // namespace platform
