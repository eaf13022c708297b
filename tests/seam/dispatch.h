// How one redirected call passes the seam: shared by the spies of each
// platform (spies_posix.cc, spies_windows.inc).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "tests/seam/seam.h"

namespace seam {
namespace internal {

enum class Role {
  Plain,         // fails with its failure result, calls nothing
  NeverFails,    // has no failure result
  Names,         // hands out a platform reference that nothing gives back
  OpensGlobal,   // hands out a global memory object
  MovesGlobal,   // resizes one: the old handle goes, the result stays
  ClosesGlobal,  // gives one back; null when done
  OpensSearch,
  ClosesSearch,  // TRUE when done
  OpensFile,
  ClosesFile,  // TRUE when done
  OpensKey,    // ERROR_SUCCESS and the key in its last argument
  ClosesKey,   // ERROR_SUCCESS when done
  Transfers,   // reads or writes the count in its third argument
};

enum class Kind { File, Search, Key, Global };

// Counts the call and says whether it must fail now.
bool Enter(Id id);
bool Recording();
void Record(Id id, const std::string& arguments);
void* Current(Id id);
// What is open through the seam; names objects for the record.
void Opened(const void* handle, Kind kind);
void Closed(const void* handle);
void Named(const void* handle);

std::string Format(const char* text);
std::string Format(char* buffer);
std::string FormatPointer(const void* pointer);
std::string FormatInteger(std::intmax_t value, bool isSigned);
template <typename T>
std::string Format(T* pointer) {
  return FormatPointer(reinterpret_cast<const void*>(pointer));
}
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
std::string Format(T value) {
  return FormatInteger(static_cast<std::intmax_t>(value), std::is_signed_v<T>);
}
inline std::string Join() { return ""; }
template <typename First, typename... Rest>
std::string Join(First first, Rest... rest) {
  std::string text = Format(first);
  ((text += ", " + Format(rest)), ...);
  return text;
}

constexpr bool Closes(Role role) {
  return role == Role::ClosesGlobal || role == Role::ClosesSearch || role == Role::ClosesFile ||
         role == Role::ClosesKey;
}

template <Role role, typename R>
bool ClosedWell(R result) {
  if constexpr (role == Role::ClosesGlobal) return result == nullptr;
  if constexpr (role == Role::ClosesKey) return result == ERROR_SUCCESS;
  if constexpr (role == Role::ClosesSearch || role == Role::ClosesFile) return result != FALSE;
  return false;
}

// Notes what the call opened or moved.
template <Role role, typename R, typename Arguments>
void NoteResult(R result, R failure, const Arguments& arguments) {
  if constexpr (role == Role::OpensKey) {
    if (result == ERROR_SUCCESS)
      Opened(*std::get<std::tuple_size_v<Arguments> - 1>(arguments), Kind::Key);
  } else if constexpr (role == Role::Names) {
    if (result != failure) Named(result);
  } else if constexpr (role == Role::OpensGlobal || role == Role::OpensSearch ||
                       role == Role::OpensFile) {
    constexpr Kind kind = role == Role::OpensGlobal   ? Kind::Global
                          : role == Role::OpensSearch ? Kind::Search
                                                      : Kind::File;
    if (result != failure) Opened(result, kind);
  } else if constexpr (role == Role::MovesGlobal) {
    if (result != failure) {
      Closed(std::get<0>(arguments));
      Opened(result, Kind::Global);
    }
  }
}

// One call through the seam. failure() gives the call's failure result;
// Function is the platform function's type.
template <Role role, typename Function, typename Failure, typename... A>
auto Dispatch(Id id, Failure failure, A... arguments) {
  using R = decltype(failure());
  std::tuple<A...> passed(arguments...);
  if (Recording()) Record(id, Join(arguments...));
  const bool fail = Enter(id);
  Function* current = reinterpret_cast<Function*>(Current(id));
  if constexpr (std::is_void_v<R>) {
    std::apply(current, passed);
  } else if constexpr (Closes(role)) {
    // A failed close or free still gives the object back.
    const R result = std::apply(current, passed);
    if (ClosedWell<role>(result)) Closed(std::get<0>(passed));
    return fail ? failure() : result;
  } else {
    if (fail) return failure();
    if constexpr (role == Role::Transfers) {
      const Id shortId = id == Id::WriteFile ? Id::WriteFileShort : Id::ReadFileShort;
      if (Enter(shortId)) std::get<2>(passed) /= 2;
    }
    const R result = std::apply(current, passed);
    NoteResult<role>(result, failure(), passed);
    return result;
  }
}

}  // namespace internal
}  // namespace seam
