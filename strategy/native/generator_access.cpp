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
// estimate asks, and kept for the life of the process (plain pointers: they must never be
// released at exit without the interpreter lock). _random.Random is a mutable type, so each
// estimate compares what it finds with them by identity.

#include "strategy/native/generator_access.hpp"

#include "pyext/error.hpp"
#include "pyext/ops.hpp"

#include <cstring>

namespace velmora::native {
namespace {

using pyext::Borrowed;
using pyext::Owned;

struct LibraryOriginals {
    bool captured = false;
    PyObject* choice = nullptr;
    PyObject* choice_code = nullptr;
    PyObject* randbelow = nullptr;
    PyObject* randbelow_code = nullptr;
    PyTypeObject* base = nullptr;
    PyObject* getrandbits = nullptr;
    PyObject* random = nullptr;
    PyObject* getstate = nullptr;
    PyObject* setstate = nullptr;
};

LibraryOriginals originals;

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

// A function of the `random` module's own source, as it was compiled.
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

PyObject* type_dict_item(PyTypeObject* type, const char* name)
{
    const Owned dict = Owned::steal(PyType_GetDict(type));
    return dict ? PyDict_GetItemString(dict.get(), name) : nullptr;
}

bool capture_originals()
{
    const Owned library = Owned::steal(PyImport_ImportModule("random"));
    const Owned c_library = Owned::steal(PyImport_ImportModule("_random"));
    if (!library || !c_library) {
        PyErr_Clear();
        return false;
    }
    const Owned generator_class = pyext::getattr_optional(library, "Random");
    const Owned base = pyext::getattr_optional(c_library, "Random");
    if (!generator_class || !base || !PyType_Check(generator_class.get()) || !PyType_Check(base.get())) {
        return false;
    }
    auto* const generator_type = reinterpret_cast<PyTypeObject*>(generator_class.get());
    auto* const base_type = reinterpret_cast<PyTypeObject*>(base.get());
    if (!PyType_IsSubtype(generator_type, base_type)) {
        return false;
    }

    PyObject* const library_globals = PyModule_GetDict(library.get());
    PyObject* const choice = type_dict_item(generator_type, "choice");
    PyObject* const randbelow = type_dict_item(generator_type, "_randbelow");
    PyObject* const getrandbits = type_dict_item(base_type, "getrandbits");
    PyObject* const random = type_dict_item(base_type, "random");
    PyObject* const getstate = type_dict_item(base_type, "getstate");
    PyObject* const setstate = type_dict_item(base_type, "setstate");
    if (!is_library_function(choice, library_globals, "Random.choice") ||
        !is_library_function(randbelow, library_globals, "Random._randbelow_with_getrandbits") ||
        !is_base_method(getrandbits, base_type, "getrandbits") || !is_base_method(random, base_type, "random") ||
        !is_base_method(getstate, base_type, "getstate") || !is_base_method(setstate, base_type, "setstate")) {
        return false;
    }

    const auto keep = [](PyObject* object) { return Owned::from_borrowed(object).release(); };
    originals.choice = keep(choice);
    originals.choice_code = keep(PyFunction_GET_CODE(choice));
    originals.randbelow = keep(randbelow);
    originals.randbelow_code = keep(PyFunction_GET_CODE(randbelow));
    originals.base = reinterpret_cast<PyTypeObject*>(keep(base.get()));
    originals.getrandbits = keep(getrandbits);
    originals.random = keep(random);
    originals.getstate = keep(getstate);
    originals.setstate = keep(setstate);
    originals.captured = true;
    return true;
}

// What attribute lookup on an instance of `type` finds on the class side, as
// object.__getattribute__ walks the method resolution order.
PyObject* class_attribute(PyTypeObject* type, const char* name)
{
    PyObject* const order = type->tp_mro;
    if (order == nullptr || !PyTuple_Check(order)) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(order); ++i) {
        PyObject* const found = type_dict_item(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(order, i)), name);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// The instance's own attributes would shadow the class's functions and methods, which are
// non-data descriptors.
bool instance_shadows(PyObject* generator, const char* name)
{
    const Owned dict = Owned::steal(PyObject_GenericGetDict(generator, nullptr));
    if (!dict) {
        PyErr_Clear();  // no instance dict: nothing can shadow
        return false;
    }
    return !PyDict_Check(dict.get()) || PyDict_GetItemString(dict.get(), name) != nullptr;
}

// `len` as the library's choice finds it: its module globals, then its builtins.
bool choice_sees_builtin_len(PyObject* choice)
{
    if (PyDict_GetItemString(PyFunction_GET_GLOBALS(choice), "len") != nullptr) {
        return false;
    }
    PyObject* const builtins = reinterpret_cast<PyFunctionObject*>(choice)->func_builtins;
    return builtins != nullptr && PyDict_Check(builtins) &&
           is_builtin_function(PyDict_GetItemString(builtins, "len"), "len");
}

bool library_untouched()
{
    return PyFunction_GET_CODE(originals.choice) == originals.choice_code &&
           PyFunction_GET_CODE(originals.randbelow) == originals.randbelow_code &&
           choice_sees_builtin_len(originals.choice);
}

bool generator_untouched(PyObject* generator)
{
    PyTypeObject* const type = Py_TYPE(generator);
    return type->tp_getattro == PyObject_GenericGetAttr && PyType_IsSubtype(type, originals.base) &&
           class_attribute(type, "_randbelow") == originals.randbelow &&
           class_attribute(type, "getrandbits") == originals.getrandbits &&
           class_attribute(type, "random") == originals.random && !instance_shadows(generator, "_randbelow") &&
           !instance_shadows(generator, "getrandbits");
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
    const char* owner_name = PyModule_GetName(owner);
    if (owner_name == nullptr) {
        PyErr_Clear();
        return false;
    }
    return std::strcmp(owner_name, "builtins") == 0 && std::strcmp(function->m_ml->ml_name, name) == 0;
}

PyObject* genuine_generator(Borrowed module)
{
    if (!originals.captured && !capture_originals()) {
        return nullptr;
    }
    // The lookups the simulator makes: `random` in the namespace (a plain module, so
    // `random.choice` is its dict entry), then the bound method's function and generator.
    PyObject* const random_module = PyDict_GetItemString(PyModule_GetDict(module.get()), "random");
    if (random_module == nullptr || !PyModule_CheckExact(random_module)) {
        return nullptr;
    }
    PyObject* const choice = PyDict_GetItemString(PyModule_GetDict(random_module), "choice");
    if (choice == nullptr || !PyMethod_Check(choice) || PyMethod_GET_FUNCTION(choice) != originals.choice) {
        return nullptr;
    }
    PyObject* const generator = PyMethod_GET_SELF(choice);
    if (!library_untouched() || !generator_untouched(generator)) {
        return nullptr;
    }
    return generator;
}

void read_state(Borrowed generator, MersenneTwister& state)
{
    const Owned snapshot = pyext::call(originals.getstate, generator);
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

void write_state(Borrowed generator, const MersenneTwister& state)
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
    pyext::call(originals.setstate, generator, snapshot);
}

}  // namespace velmora::native
