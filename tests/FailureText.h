#pragma once
// The message of the failure a call ends in, for tests that check what the user is told.

#include "platform/Failure.h"

#include <functional>
#include <string>

// The EFailure's text, or "" when the call ended without one.
inline std::string FailureOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EFailure& e) {
        return e.what();
    }
    return "";
}
