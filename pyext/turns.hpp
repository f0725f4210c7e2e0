// What the interpreter does between two instructions of Python code, for loops of C++ that
// may go a long way without running any: a loop whose host operations are C callables
// (`"x".format` answering a light wait) never reaches the interpreter's own checks.
#pragma once

#include "pyext/error.hpp"

#include <chrono>

namespace pyext {

// Gives other threads the interpreter lock as often as the switch interval
// (`sys.getswitchinterval()`) says, where a loop of Python code would. Checking the clock
// costs a few nanoseconds; the lock is released only once an interval has passed since the
// last turn. Releasing it with another thread waiting hands it over, since that thread has
// asked for it by then or asks while it waits.
class ThreadTurns {
public:
    ThreadTurns() noexcept : last_turn_(Clock::now()) {}

    void offer() noexcept
    {
        const Clock::time_point now = Clock::now();
        if (now - last_turn_ < std::chrono::microseconds(_PyEval_GetSwitchInterval())) {
            return;
        }
        PyThreadState* const state = PyEval_SaveThread();
        PyEval_RestoreThread(state);
        last_turn_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_turn_;
};

// One turn of a loop as the interpreter would take it: pending signal handlers run (their
// exception goes on to the caller), and other threads get their turn when it is due.
class LoopTurns {
public:
    void take()
    {
        require(PyErr_CheckSignals());
        threads_.offer();
    }

private:
    ThreadTurns threads_;
};

}  // namespace pyext
