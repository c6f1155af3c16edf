// Waiting in a test without sleeping blindly: the event loop runs while a condition is
// checked, so timers, queued signals and modal windows go on while the test waits.
#pragma once

#include <functional>

namespace testsupport {

// Processes events until `done` holds or `timeoutMs` has passed; returns the last value
// of `done`. The timeout is a bound for a failing test, never a pause: a passing test
// returns as soon as the condition holds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000);

// Processes events for `ms` (to see that nothing happens by itself in that time).
void Pump(int ms);

}  // namespace testsupport
