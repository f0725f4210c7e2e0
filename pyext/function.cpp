#include "pyext/function.hpp"

#include "pyext/binder.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace pyext {
namespace {

struct FunctionObject {
    PyObject_HEAD vectorcallfunc vectorcall;
    const Signature* signature;
    PyObject* module;
    PyObject* name;
    PyObject* qualname;
    PyObject* module_name;
    PyObject* weak_references;
};

// The type is static rather than made from a spec: a heap type's `__module__` is whatever its
// dict holds under that name, and here that is the instances' `__module__` member, so tools
// that read `type(f).__module__` would meet a descriptor. A static type reports the part of
// its name before the last dot instead. All zero until ready_function_type fills it in, once
// per process; the reference that `function_type` then holds is never dropped.
PyTypeObject function_type_object{};
PyTypeObject* function_type = nullptr;

FunctionObject* as_function(PyObject* self) { return reinterpret_cast<FunctionObject*>(self); }

PyObject* function_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames)
{
    return boundary([&] {
        const FunctionObject* function = as_function(self);
        BoundArguments bound;
        bind_arguments(*function->signature, args, nargsf, kwnames, bound);
        const std::span<PyObject* const> arguments(bound.data(), function->signature->parameters.size());
        return function->signature->body(Borrowed(function->module), arguments);
    });
}

int function_traverse(PyObject* self, visitproc visit, void* arg)
{
    Py_VISIT(as_function(self)->module);
    return 0;
}

int function_clear(PyObject* self)
{
    Py_CLEAR(as_function(self)->module);
    return 0;
}

void function_dealloc(PyObject* self)
{
    PyObject_GC_UnTrack(self);
    if (as_function(self)->weak_references != nullptr) {
        PyObject_ClearWeakRefs(self);
    }
    function_clear(self);
    FunctionObject* function = as_function(self);
    Py_CLEAR(function->name);
    Py_CLEAR(function->qualname);
    Py_CLEAR(function->module_name);
    PyObject_GC_Del(self);
}

PyObject* function_repr(PyObject* self) { return PyUnicode_FromFormat("<function %U>", as_function(self)->qualname); }

PyObject* function_doc(PyObject*, void*) { Py_RETURN_NONE; }

// Found on a class or an instance, the function stays itself, as a builtin function does: the
// hook changes no lookup, but its presence is what makes inspect, and so help(), count the
// object as a routine.
PyObject* function_get(PyObject* self, PyObject*, PyObject*) { return Py_NewRef(self); }

// inspect.Signature([inspect.Parameter(name, POSITIONAL_OR_KEYWORD) for name in parameters]),
// made when asked for.
PyObject* function_signature(PyObject* self, void*)
{
    return boundary([&] {
        const Owned inspect = require(PyImport_ImportModule("inspect"));
        const Owned parameter = getattr(inspect, "Parameter");
        const Owned kind = getattr(parameter, "POSITIONAL_OR_KEYWORD");
        const Owned parameters = new_list();
        for (const char* name : as_function(self)->signature->parameters) {
            append(parameters, call(parameter, text(name), kind));
        }
        return call(getattr(inspect, "Signature"), parameters);
    });
}

// Copied and pickled by reference, as builtin functions are: the qualified name, which pickle
// looks up in the module that `__module__` names (and refuses for a function of a call's locals).
PyObject* function_reduce(PyObject* self, PyObject*) { return Py_NewRef(as_function(self)->qualname); }

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef function_members[] = {
    {"__name__", Py_T_OBJECT_EX, offsetof(FunctionObject, name), Py_READONLY, nullptr},
    {"__qualname__", Py_T_OBJECT_EX, offsetof(FunctionObject, qualname), Py_READONLY, nullptr},
    {"__module__", Py_T_OBJECT_EX, offsetof(FunctionObject, module_name), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef function_getset[] = {
    {"__doc__", function_doc, nullptr, nullptr, nullptr},
    {"__signature__", function_signature, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void ready_function_type(const char* type_name)
{
    if (function_type != nullptr) {
        return;
    }
    PyTypeObject& type = function_type_object;
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = type_name;
    type.tp_basicsize = static_cast<Py_ssize_t>(sizeof(FunctionObject));
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_IMMUTABLETYPE |
                    Py_TPFLAGS_DISALLOW_INSTANTIATION;
    type.tp_vectorcall_offset = static_cast<Py_ssize_t>(offsetof(FunctionObject, vectorcall));
    type.tp_weaklistoffset = static_cast<Py_ssize_t>(offsetof(FunctionObject, weak_references));
    type.tp_call = PyVectorcall_Call;
    type.tp_traverse = function_traverse;
    type.tp_clear = function_clear;
    type.tp_dealloc = function_dealloc;
    type.tp_repr = function_repr;
    type.tp_descr_get = function_get;
    type.tp_members = function_members;
    type.tp_getset = function_getset;
    type.tp_methods = function_methods;
    require(PyType_Ready(&type));
    function_type = &type;
}

const Signature* signature_of(PyObject* object) noexcept
{
    if (function_type == nullptr || Py_TYPE(object) != function_type) {
        return nullptr;
    }
    return as_function(object)->signature;
}

Owned make_function(const Signature& signature, Borrowed module, Borrowed module_name)
{
    Owned name = text(signature.name);
    Owned qualname = text(signature.qualname);
    FunctionObject* function = PyObject_GC_New(FunctionObject, function_type);
    if (function == nullptr) {
        raise_set();
    }
    function->vectorcall = function_vectorcall;
    function->signature = &signature;
    function->module = Owned::from_borrowed(module).release();
    function->name = name.release();
    function->qualname = qualname.release();
    function->module_name = Owned::from_borrowed(module_name).release();
    function->weak_references = nullptr;
    PyObject_GC_Track(function);
    return Owned::steal(reinterpret_cast<PyObject*>(function));
}

}  // namespace pyext
