// A spin of the simulator is `random.choice(range(37))` with `random` read from the module
// namespace. For the native engine to stand in for it, that call must run
//
//     def choice(self, seq):                        # random.Random.choice
//         if not len(seq): raise IndexError(...)
//         return seq[self._randbelow(len(seq))]
//     def _randbelow_with_getrandbits(self, n):     # random.Random._randbelow
//         getrandbits = self.getrandbits
//         k = n.bit_length()
//         r = getrandbits(k)
//         while r >= n: r = getrandbits(k)
//         return r
//
// with the C getrandbits of _random.Random, on a generator whose attribute lookup nothing
// has redirected. The library's functions and descriptors are taken once, the first time an
// estimate asks, and kept for the life of the process. Names alone do not vouch for them (a
// patched random.py has the same names and globals), so they are taken only when spins drawn
// through them on a private generator are the native engine's, number for number.
// _random.Random is a mutable type, so each estimate compares what it finds with them by
// identity.
//
// Each estimate's checks read dictionaries only through lookups that run no Python code, and
// hold what they read by strong references: a key's `__eq__` could otherwise drop the last
// reference to the generator between the check and the use, or change what was just checked.

#include "strategy/native/generator_access.hpp"

#include "pyext/error.hpp"
#include "pyext/lookup_without_code.hpp"
#include "pyext/ops.hpp"
#include "strategy/native/wheel_spins.hpp"

#include <cstring>
#include <optional>

namespace velmora::native {
namespace {

using pyext::Borrowed;
using pyext::Owned;

struct Library {
    Owned choice;
    Owned choice_code;
    Owned randbelow;
    Owned randbelow_code;
    Owned base;  // _random.Random
    Owned getrandbits;
    Owned random;
    Owned getstate;
    Owned setstate;
};

// Set once the library has been vouched for, and never freed: its references must not be
// dropped at exit without the interpreter lock.
const Library* library = nullptr;

PyTypeObject* as_type(const Owned& type) { return reinterpret_cast<PyTypeObject*>(type.get()); }

// Whether the exception being raised is the probed code's own: raised in a frame of the
// library's own code, or by the check's C calls before any Python code ran. Only such a
// failure keeps the native engine out quietly. Anything else goes on to the caller as it
// would from the simulator: an interrupt or a MemoryError, and whatever a signal handler
// raised while the library's code ran (the handler's own frame is then the innermost one).
bool raised_by_the_library(PyObject* library_globals)
{
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) {
        return false;
    }
    const Owned error = Owned::steal(PyErr_GetRaisedException());
    Owned traceback = Owned::steal(PyException_GetTraceback(error.get()));
    bool own = true;
    if (traceback) {
        auto* innermost = reinterpret_cast<PyTracebackObject*>(traceback.get());
        while (innermost->tb_next != nullptr) {
            innermost = innermost->tb_next;
        }
        const Owned globals = Owned::steal(PyFrame_GetGlobals(innermost->tb_frame));
        own = library_globals != nullptr && globals.get() == library_globals;
    }
    PyErr_SetRaisedException(Owned(error).release());
    return own;
}

bool has_qualname(PyObject* function, const char* qualname)
{
    const PyCodeObject* code = reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(function));
    const char* text = PyUnicode_AsUTF8(code->co_qualname);
    if (text == nullptr) {
        PyErr_Clear();
        return false;
    }
    return std::strcmp(text, qualname) == 0;
}

// A function compiled from the `random` module's source, by its globals and qualified name.
bool is_library_function(PyObject* candidate, PyObject* library_globals, const char* qualname)
{
    return candidate != nullptr && PyFunction_Check(candidate) &&
           PyFunction_GET_GLOBALS(candidate) == library_globals && has_qualname(candidate, qualname);
}

// A method of the C base class, defined by it.
bool is_base_method(PyObject* candidate, PyTypeObject* base, const char* name)
{
    if (candidate == nullptr || !Py_IS_TYPE(candidate, &PyMethodDescr_Type)) {
        return false;
    }
    const auto* descriptor = reinterpret_cast<PyMethodDescrObject*>(candidate);
    return PyDescr_TYPE(descriptor) == base && std::strcmp(descriptor->d_method->ml_name, name) == 0;
}

// The entry of the type's own dict; nothing when that cannot be read without running code.
std::optional<Owned> type_dict_item(PyTypeObject* type, const char* name)
{
    const Owned dict = Owned::steal(PyType_GetDict(type));
    if (!dict) {
        return std::nullopt;
    }
    return pyext::item_without_code(dict.get(), name);
}

Owned type_dict_entry(PyTypeObject* type, const char* name)
{
    std::optional<Owned> found = type_dict_item(type, name);
    return found ? std::move(*found) : Owned();
}

// What attribute lookup on an instance of `type` finds on the class side, as
// object.__getattribute__ walks the method resolution order; nothing when undecided.
std::optional<Owned> class_attribute(PyTypeObject* type, const char* name)
{
    const Owned order = Owned::from_borrowed(type->tp_mro);
    if (!order || !PyTuple_Check(order.get())) {
        return std::nullopt;
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(order.get()); ++i) {
        PyObject* const klass = PyTuple_GET_ITEM(order.get(), i);
        if (!PyType_Check(klass)) {
            return std::nullopt;
        }
        std::optional<Owned> found = type_dict_item(reinterpret_cast<PyTypeObject*>(klass), name);
        if (!found || *found) {
            return found;
        }
    }
    return Owned();
}

bool class_attribute_is(PyTypeObject* type, const char* name, const Owned& expected)
{
    const std::optional<Owned> found = class_attribute(type, name);
    return found && found->get() == expected.get();
}

// The instance's own attributes would shadow the class's functions and methods, which are
// non-data descriptors.
bool instance_shadows(Borrowed generator, const char* name)
{
    const Owned dict = Owned::steal(PyObject_GenericGetDict(generator.get(), nullptr));
    if (!dict) {
        PyErr_Clear();  // no instance dict: nothing can shadow
        return false;
    }
    const std::optional<Owned> found = pyext::item_without_code(dict.get(), name);
    return !found || *found;
}

// `len` as the library's choice finds it: its module globals, then its builtins.
bool choice_sees_builtin_len(const Library& library)
{
    PyObject* const choice = library.choice.get();
    const std::optional<Owned> in_globals = pyext::item_without_code(PyFunction_GET_GLOBALS(choice), "len");
    if (!in_globals || *in_globals) {
        return false;
    }
    const std::optional<Owned> len =
        pyext::item_without_code(reinterpret_cast<PyFunctionObject*>(choice)->func_builtins, "len");
    return len && is_builtin_function(len->get(), "len");
}

bool library_untouched(const Library& library)
{
    return PyFunction_GET_CODE(library.choice.get()) == library.choice_code.get() &&
           PyFunction_GET_CODE(library.randbelow.get()) == library.randbelow_code.get() &&
           choice_sees_builtin_len(library);
}

bool generator_untouched(const Library& library, Borrowed generator)
{
    const Owned type_object = Owned::from_borrowed(reinterpret_cast<PyObject*>(Py_TYPE(generator.get())));
    PyTypeObject* const type = as_type(type_object);
    return type->tp_getattro == PyObject_GenericGetAttr && PyType_IsSubtype(type, as_type(library.base)) &&
           class_attribute_is(type, "_randbelow", library.randbelow) &&
           class_attribute_is(type, "getrandbits", library.getrandbits) &&
           class_attribute_is(type, "random", library.random) && !instance_shadows(generator, "_randbelow") &&
           !instance_shadows(generator, "getrandbits");
}

void read_library_state(const Library& library, Borrowed generator, MersenneTwister& state)
{
    const Owned snapshot = pyext::call(library.getstate, generator);
    if (!PyTuple_Check(snapshot.get()) || PyTuple_GET_SIZE(snapshot.get()) != MersenneTwister::word_count + 1) {
        pyext::raise(PyExc_SystemError, "unexpected generator state");
    }
    for (int i = 0; i < MersenneTwister::word_count; ++i) {
        const unsigned long word = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(snapshot.get(), i));
        if (word == static_cast<unsigned long>(-1) && PyErr_Occurred()) {
            pyext::raise_set();
        }
        state.words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(word);
    }
    const long index = PyLong_AsLong(PyTuple_GET_ITEM(snapshot.get(), MersenneTwister::word_count));
    if (index == -1 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    if (index < 0 || index > MersenneTwister::word_count) {
        pyext::raise(PyExc_SystemError, "unexpected generator state");
    }
    state.index = static_cast<int>(index);
}

void write_library_state(const Library& library, Borrowed generator, const MersenneTwister& state)
{
    const Owned snapshot = pyext::require(PyTuple_New(MersenneTwister::word_count + 1));
    for (int i = 0; i < MersenneTwister::word_count; ++i) {
        PyObject* const word = PyLong_FromUnsignedLong(state.words[static_cast<std::size_t>(i)]);
        if (word == nullptr) {
            pyext::raise_set();
        }
        PyTuple_SET_ITEM(snapshot.get(), i, word);
    }
    PyObject* const index = PyLong_FromLong(state.index);
    if (index == nullptr) {
        pyext::raise_set();
    }
    PyTuple_SET_ITEM(snapshot.get(), MersenneTwister::word_count, index);
    pyext::call(library.setstate, generator, snapshot);
}

// Enough spins to pass a refill of the state words, started a few words before one.
constexpr int probe_spins = 600;

MersenneTwister probe_state()
{
    MersenneTwister state;
    std::uint32_t word = 20240517u;
    for (std::size_t i = 0; i < state.words.size(); ++i) {
        state.words[i] = word;
        word = 1812433253u * (word ^ (word >> 30)) + static_cast<std::uint32_t>(i + 1);
    }
    state.index = MersenneTwister::word_count - 24;
    return state;
}

// `random.choice(range(37))` through the candidate functions, on a private generator of the
// library's class set to a fixed state, against the native engine's spins from that state:
// the same numbers, and the same state afterwards.
bool draws_as_the_engine(const Library& candidate, Borrowed generator_class)
{
    const Owned probe = pyext::call(generator_class, pyext::integer(0));
    if (!library_untouched(candidate) || !generator_untouched(candidate, probe)) {
        return false;
    }
    const MersenneTwister start = probe_state();
    write_library_state(candidate, probe, start);

    MersenneTwister mirror = start;
    const Owned wheel = pyext::call(reinterpret_cast<PyObject*>(&PyRange_Type), pyext::integer(37));
    {
        WheelSpins spins(mirror, chosen_spin_kernels());
        for (int i = 0; i < probe_spins; ++i) {
            const Owned number = pyext::call(candidate.choice, probe, wheel);
            if (!PyLong_CheckExact(number.get())) {
                return false;
            }
            int overflow = 0;
            const long value = PyLong_AsLongAndOverflow(number.get(), &overflow);
            if (overflow != 0 || value != static_cast<long>(spins.next())) {
                return false;
            }
        }
    }
    MersenneTwister reached;
    read_library_state(candidate, probe, reached);
    return reached.words == mirror.words && reached.index == mirror.index;
}

// The library's functions and descriptors, once they pass every check; null otherwise.
const Library* capture_library()
{
    Owned library_module;
    try {
        library_module = pyext::require(PyImport_ImportModule("random"));
        const Owned c_library = pyext::require(PyImport_ImportModule("_random"));
        const Owned generator_class = pyext::getattr_optional(library_module, "Random");
        Library candidate;
        candidate.base = pyext::getattr_optional(c_library, "Random");
        if (!generator_class || !candidate.base || !PyType_Check(generator_class.get()) ||
            !PyType_Check(candidate.base.get())) {
            return nullptr;
        }
        PyTypeObject* const generator_type = as_type(generator_class);
        PyTypeObject* const base_type = as_type(candidate.base);
        if (!PyType_IsSubtype(generator_type, base_type)) {
            return nullptr;
        }

        PyObject* const library_globals = PyModule_GetDict(library_module.get());
        candidate.choice = type_dict_entry(generator_type, "choice");
        candidate.randbelow = type_dict_entry(generator_type, "_randbelow");
        candidate.getrandbits = type_dict_entry(base_type, "getrandbits");
        candidate.random = type_dict_entry(base_type, "random");
        candidate.getstate = type_dict_entry(base_type, "getstate");
        candidate.setstate = type_dict_entry(base_type, "setstate");
        if (!is_library_function(candidate.choice.get(), library_globals, "Random.choice") ||
            !is_library_function(candidate.randbelow.get(), library_globals, "Random._randbelow_with_getrandbits") ||
            !is_base_method(candidate.getrandbits.get(), base_type, "getrandbits") ||
            !is_base_method(candidate.random.get(), base_type, "random") ||
            !is_base_method(candidate.getstate.get(), base_type, "getstate") ||
            !is_base_method(candidate.setstate.get(), base_type, "setstate")) {
            return nullptr;
        }
        candidate.choice_code = Owned::from_borrowed(PyFunction_GET_CODE(candidate.choice.get()));
        candidate.randbelow_code = Owned::from_borrowed(PyFunction_GET_CODE(candidate.randbelow.get()));

        if (!draws_as_the_engine(candidate, generator_class)) {
            return nullptr;
        }
        return new Library(std::move(candidate));
    } catch (const pyext::ErrorAlreadySet&) {
        PyObject* const library_globals = library_module ? PyModule_GetDict(library_module.get()) : nullptr;
        if (!raised_by_the_library(library_globals)) {
            throw;
        }
        PyErr_Clear();
        return nullptr;
    }
}

}  // namespace

bool is_builtin_function(PyObject* candidate, const char* name)
{
    if (candidate == nullptr || !PyCFunction_CheckExact(candidate)) {
        return false;
    }
    const auto* function = reinterpret_cast<PyCFunctionObject*>(candidate);
    PyObject* const owner = function->m_self;
    if (owner == nullptr || !PyModule_CheckExact(owner)) {
        return false;
    }
    const std::optional<Owned> owner_name = pyext::item_without_code(PyModule_GetDict(owner), "__name__");
    return owner_name && *owner_name && PyUnicode_CheckExact(owner_name->get()) &&
           PyUnicode_CompareWithASCIIString(owner_name->get(), "builtins") == 0 &&
           std::strcmp(function->m_ml->ml_name, name) == 0;
}

Owned genuine_generator(Borrowed module)
{
    if (library == nullptr) {
        const Library* const captured = capture_library();
        if (captured == nullptr) {
            return {};
        }
        // The check ran Python code, so another thread may have vouched for the library meanwhile.
        if (library == nullptr) {
            library = captured;
        } else {
            delete captured;
        }
    }
    // The lookups the simulator makes: `random` in the namespace (a plain module, so
    // `random.choice` is its dict entry), then the bound method's function and generator.
    const std::optional<Owned> random_module = pyext::item_without_code(PyModule_GetDict(module.get()), "random");
    if (!random_module || !*random_module || !PyModule_CheckExact(random_module->get())) {
        return {};
    }
    const std::optional<Owned> choice = pyext::item_without_code(PyModule_GetDict(random_module->get()), "choice");
    if (!choice || !*choice || !PyMethod_Check(choice->get()) ||
        PyMethod_GET_FUNCTION(choice->get()) != library->choice.get()) {
        return {};
    }
    Owned generator = Owned::from_borrowed(PyMethod_GET_SELF(choice->get()));
    if (!library_untouched(*library) || !generator_untouched(*library, generator)) {
        return {};
    }
    return generator;
}

void read_state(Borrowed generator, MersenneTwister& state) { read_library_state(*library, generator, state); }

void write_state(Borrowed generator, const MersenneTwister& state) { write_library_state(*library, generator, state); }

}  // namespace velmora::native
