// The reason of the most recent failure, kept for the LastErrorText entry: per connection
// handle, and per thread for failures that concern no open connection (a ConnectDB that
// failed has no handle to ask by).
#pragma once

#include <cstdint>
#include <string>

namespace tvda {

// Records `cause` as the latest failure of the calling thread and, when `handle` is not
// negative, of that handle. Never throws.
void RecordFailure(int32_t handle, const std::string& cause) noexcept;
// The latest failure of `handle`; of the calling thread when `handle` is negative.
// Empty when none failed.
std::string LastFailure(int32_t handle);
// Forgets what was kept for a handle that was closed.
void ForgetFailures(int32_t handle) noexcept;

}  // namespace tvda
