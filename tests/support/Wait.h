#pragma once

// Waiting in tests: a test waits for the thing it asserts, with a bound, and
// never for a guessed time.

#include <chrono>
#include <functional>

namespace testsupport {

using namespace std::chrono_literals;

// Runs events until pred() holds or limit passes (real time); returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s);

// Runs events for the whole of span: only for checking that something does
// NOT happen within it.
void pump(std::chrono::milliseconds span);

}  // namespace testsupport
