// What the interpreter does between two instructions of Python code, for loops of C++ that
// may go a long way without running any: a loop whose host operations are C callables
// (`"x".format` answering a light wait) never reaches the interpreter's own checks.
#pragma once

#include "pyext/error.hpp"

#include <chrono>

namespace pyext {

// Gives other threads the interpreter lock where a loop of Python code would. A thread that
// wants the lock waits one switch interval (`sys.getswitchinterval()`) and then asks the
// holder to drop it; the interpreter answers that request when a function of Python code
// starts. So, once an interval has passed since the last turn, the loop calls such a
// function, `lambda: None`, and the interpreter hands the lock over if, and only if, another
// thread has asked for it.
//
// Releasing and retaking the lock by hand does not do this: it wakes a waiting thread before
// its interval is over, the loop takes the lock back first, and the waiting thread starts its
// wait again, so on an idle machine it can starve for as long as the loop runs.
class ThreadTurns {
public:
    ThreadTurns() noexcept : last_turn_(Clock::now()) {}

    void offer()
    {
        const Clock::time_point now = Clock::now();
        if (now - last_turn_ < std::chrono::microseconds(_PyEval_GetSwitchInterval())) {
            return;
        }
        const Owned answer = require(PyObject_CallNoArgs(checkpoint()));
        last_turn_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;

    // Made once per process and never freed, like the bindings taken at load: a plain pointer,
    // since nothing may decref it after the interpreter is gone.
    static PyObject* checkpoint()
    {
        static PyObject* function = nullptr;
        if (function == nullptr) {
            const Owned code = require(Py_CompileString("lambda: None", "<thread turn>", Py_eval_input));
            const Owned globals = require(PyDict_New());
            function = require(PyEval_EvalCode(code.get(), globals.get(), globals.get())).release();
        }
        return function;
    }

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
