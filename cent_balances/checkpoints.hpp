// What a solve tells its caller from time to time: how far it has got. Either call may throw
// (past the solve's limits, past its deadline, on Ctrl-C) to end the solve.
#pragma once

#include <cstdint>

namespace velmora::exact {

class Checkpoints {
public:
    // `done` balances played out of `found` reached so far.
    virtual void searched(std::int64_t done, std::int64_t found) = 0;
    // `done` of `total` nodes solved.
    virtual void solved(std::int64_t done, std::int64_t total) = 0;

protected:
    ~Checkpoints() = default;
};

}  // namespace velmora::exact
