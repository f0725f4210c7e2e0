// The function objects the modules expose: callable with vectorcall, carrying `__name__`,
// `__qualname__` and `__module__`, with `__doc__` None, and binding their arguments as a
// plain `def` with required parameters does.
#pragma once

#include "pyext/signature.hpp"

namespace pyext {

// Creates the function type of one extension module; called once per process while the
// module loads. `type_name` is the dotted name the type reports ("Velmora.function"), a
// literal: the type keeps pointing at it.
// The type stays alive for the life of the process.
void ready_function_type(const char* type_name);

// The signature behind `object` when it is a function object of this module's type, else
// nullptr: a way to recognise the module's own functions that no Python object can fake.
const Signature* signature_of(PyObject* object) noexcept;

// A new function object for `signature`, owned by `module`, whose `__module__` is
// `module_name`. The signature must outlive the function (they are all static).
Owned make_function(const Signature& signature, Borrowed module, Borrowed module_name);

}  // namespace pyext
