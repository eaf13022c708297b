// Sets an environment variable for a scope and restores it afterwards.
#pragma once

#include <string>

namespace testing_support {

class ScopedEnv {
 public:
  // A null value removes the variable for the scope.
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// Sets or (value null) removes name for the whole process: the platform's
// part (scoped_env_posix.cc, scoped_env_windows.cc).
void SetEnv(const std::string& name, const char* value);

}  // namespace testing_support
