/*
 * Implements the create and exec slots and the import helpers that module bodies call.
 * create_module ties the process to the first interpreter that loads the module and hands back the
 * existing module object, or a new one built from the spec. exec_module records that module in the
 * shared LoadingState. It then warns on a version mismatch, captures builtins, readies the
 * function type and runs the body, all inside one boundary, and forgets the module if any step
 * fails. bind_import and bind_import_from go through import_module, and global resolves a name
 * through the module namespace and then builtins.
 */
#include "pyext/loading.hpp"

#include "pyext/error.hpp"
#include "pyext/function.hpp"
#include "pyext/ops.hpp"

namespace pyext {
namespace {

// The version the module was built for; a different running version only warns, it does not refuse
// the load.
constexpr int built_for_major = 3;
constexpr int built_for_minor = 12;

// Copies one attribute of the import system's ModuleSpec into the new module
// (`loader` to `__loader__`, `origin` to `__file__`, ...): a missing one is skipped, any
// other failure is the caller's error.
void copy_spec_attribute(PyObject* spec, PyObject* module_dict, const char* from, const char* to,
                         bool none_means_absent)
{
    Owned value = getattr_optional(spec, from);
    if (!value || (none_means_absent && value.get() == Py_None)) {
        return;
    }
    require(PyDict_SetItemString(module_dict, to, value.get()));
}

Owned new_module_from_spec(PyObject* spec)
{
    Owned name = require(PyObject_GetAttrString(spec, "name"));
    Owned module = require(PyModule_NewObject(name.get()));
    PyObject* dict = PyModule_GetDict(module.get());
    copy_spec_attribute(spec, dict, "loader", "__loader__", false);
    copy_spec_attribute(spec, dict, "origin", "__file__", false);
    copy_spec_attribute(spec, dict, "parent", "__package__", false);
    copy_spec_attribute(spec, dict, "submodule_search_locations", "__path__", true);
    return module;
}

void warn_on_version_mismatch(const char* module_name)
{
    // Py_Version keeps the major version in its top byte and the minor in the next, so 0x030C00F0
    // gives major 3 and minor 12.
    const int major = static_cast<int>((Py_Version >> 24) & 0xff);
    const int minor = static_cast<int>((Py_Version >> 16) & 0xff);
    if (major != built_for_major || minor != built_for_minor) {
        require(PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                                 "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                                 built_for_major, built_for_minor, module_name, "does not match", major, minor));
    }
}

void capture_builtins(LoadingState& state, const ModuleRules& rules)
{
    // Checked before any capture, since state.builtins has room for only max_captured_builtins
    // entries.
    if (rules.captured_builtins.size() > max_captured_builtins) {
        raise(PyExc_SystemError, "too many captured builtins");
    }
    Owned builtins = require(PyImport_ImportModule("builtins"));
    std::size_t i = 0;
    for (const char* name : rules.captured_builtins) {
        Owned value = getattr_optional(builtins, name);
        if (!value) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", text(name).get());
            raise_set();
        }
        // A reference left by an earlier, failed load is released here, because a failed exec
        // clears only state.module.
        Py_XSETREF(state.builtins[i], value.release());
        ++i;
    }
}

// Whether the module's spec marks it as halfway through its own import, judged as the
// import system judges it: a spec or a flag that cannot be read, or a flag without a truth
// value, counts as not initialising, and its error is dropped.
bool still_initialising(Borrowed module)
{
    // Stolen without require, so that a failed lookup gives an empty Owned and its error can be
    // dropped below instead of thrown.
    const Owned spec = Owned::steal(PyObject_GetAttrString(module.get(), "__spec__"));
    if (!spec) {
        PyErr_Clear();
        return false;
    }
    const Owned flag = Owned::steal(PyObject_GetAttrString(spec.get(), "_initializing"));
    if (!flag) {
        PyErr_Clear();
        return false;
    }
    const int initialising = PyObject_IsTrue(flag.get());
    if (initialising < 0) {
        PyErr_Clear();
        return false;
    }
    return initialising == 1;
}

// A module in sys.modules that is not halfway through its own import.
Owned fully_imported(PyObject* name)
{
    PyObject* modules = PyImport_GetModuleDict();
    // A null result means either absent or failed, and only PyErr_Occurred tells them apart.
    PyObject* found = PyDict_GetItemWithError(modules, name);
    if (found == nullptr) {
        if (PyErr_Occurred()) {
            raise_set();
        }
        return {};
    }
    if (found == Py_None) {
        return {};  // a blocked import: the import system raises the proper error
    }
    // Held strongly before still_initialising, whose attribute lookups can run Python code that
    // removes the entry from sys.modules.
    Owned module = Owned::from_borrowed(found);
    if (still_initialising(module)) {
        return {};
    }
    return module;
}

Owned import_module(Borrowed importer, PyObject* name, PyObject* fromlist)
{
    // With a fromlist the import system is always called, so that it handles the listed names;
    // without one, a finished module from sys.modules is returned at once.
    if (fromlist == nullptr) {
        if (Owned module = fully_imported(name)) {
            return module;
        }
    }
    Owned locals = require(PyDict_New());
    // Level 0 makes this an absolute import, with the importer's namespace as globals and a fresh
    // empty dict as locals.
    return require(PyImport_ImportModuleLevelObject(name, PyModule_GetDict(importer.get()), locals.get(), fromlist, 0));
}

}  // namespace

PyObject* create_module(LoadingState& state, const ModuleRules&, PyObject* spec)
{
    return boundary([&] {
        // -1 is the failure value, with the exception already set.
        const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
        if (current == -1) {
            raise_set();
        }
        if (state.interpreter_id == -1) {
            state.interpreter_id = current;
        } else if (state.interpreter_id != current) {
            raise(PyExc_ImportError,
                  "Interpreter change detected - this module can only be loaded into one interpreter per process.");
        }
        // Each later create in this interpreter returns the same object, so there is one module
        // per process.
        if (state.module != nullptr) {
            return Owned::from_borrowed(state.module);
        }
        return new_module_from_spec(spec);
    });
}

int exec_module(LoadingState& state, const ModuleRules& rules, PyObject* module)
{
    // Exec again on the same object does nothing; exec on another object is refused, because a
    // module already loaded successfully.
    if (state.module != nullptr) {
        if (state.module == module) {
            return 0;
        }
        PyErr_Format(PyExc_RuntimeError, "Module '%s' has already been imported. Re-initialisation is not supported.",
                     rules.name);
        return -1;
    }
    state.module = Owned::from_borrowed(module).release();
    const int status = boundary_status([&] {
        warn_on_version_mismatch(rules.name);
        capture_builtins(state, rules);
        // Returns at once after its first success, so a retried load does not build the type
        // again.
        ready_function_type(rules.type_name);
        rules.body(Borrowed(module));
    });
    if (status != 0) {
        // A failed load leaves nothing behind: the next import starts again from creation.
        Py_CLEAR(state.module);
    }
    return status;
}

void bind_import(Borrowed module, const char* name, const char* as_name)
{
    Owned imported = import_module(module, text(name).get(), nullptr);
    require(PyModule_AddObjectRef(module.get(), as_name, imported.get()));
}

void bind_import_from(Borrowed module, const char* module_name, const char* name)
{
    Owned fromlist = list_of(text(name));
    Owned imported = import_module(module, text(module_name).get(), fromlist.get());
    Owned value = getattr(imported, name);
    require(PyModule_AddObjectRef(module.get(), name, value.get()));
}

Owned global(Borrowed module, const char* name)
{
    Owned key = text(name);
    PyObject* value = PyDict_GetItemWithError(PyModule_GetDict(module.get()), key.get());
    // Builtins are consulted only when the namespace lacks the name without raising, so an error
    // from the first lookup is kept.
    if (value == nullptr && !PyErr_Occurred()) {
        value = PyDict_GetItemWithError(PyEval_GetBuiltins(), key.get());
    }
    if (value == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", key.get());
        }
        raise_set();
    }
    // The dictionary lends its reference; the Owned takes its own, so the value survives if the
    // entry is later replaced.
    return Owned::from_borrowed(value);
}

}  // namespace pyext
