// The generator behind the namespace's `random.choice`, when a spin of the simulator is
// exactly `seq[_randbelow(37)]` on Python's own Mersenne Twister, and the round trip of its
// state between Python and the native engine.
#pragma once

#include "pyext/ref.hpp"
#include "strategy/native/mersenne_twister.hpp"

namespace velmora::native {

// The generator object that `random.choice(range(37))`, looked up through the module
// namespace as the simulator does, draws from, when that call is the untouched library code
// on an untouched generator class; empty otherwise (also when the library itself cannot be
// vouched for). The checks run no Python code, except once per process, when the library's
// functions are first vouched for by drawing spins through them.
pyext::Owned genuine_generator(pyext::Borrowed module);

// The state through the C base class's own getstate/setstate (624 words and the index),
// not random.Random's, which also carries the Gaussian cache. Only for a generator that
// genuine_generator gave.
void read_state(pyext::Borrowed generator, MersenneTwister& state);
void write_state(pyext::Borrowed generator, const MersenneTwister& state);

// True when `candidate` is the builtin function `name` of the builtins module; false also
// when that cannot be told without running Python code.
bool is_builtin_function(PyObject* candidate, const char* name);

}  // namespace velmora::native
