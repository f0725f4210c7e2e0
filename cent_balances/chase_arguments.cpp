/*
 * Turns the Python arguments describing a chase into a Chase. Every sequence is first copied into
 * a tuple of its own and its length checked; only then is each item converted, so no conversion
 * can change a sequence's size midway. Failures raise TypeError for a wrong type and ValueError
 * for a wrong count or an out-of-range value, each naming the argument and, for an item, its
 * position.
 */
#include "cent_balances/chase_arguments.hpp"

#include "pyext/error.hpp"

#include <climits>
#include <optional>

namespace velmora::exact {
namespace {

using pyext::Borrowed;
using pyext::Owned;
using pyext::require;

// A tuple or a list, copied into a tuple of its own: a list's items are copied out of its own
// storage, and so are a tuple subclass's, without calling anything of theirs.
class Items {
public:
    // `expected` items, or from 1 to `most` when `expected` is negative.
    Items(Borrowed sequence, Py_ssize_t expected, const char* what, Py_ssize_t most = 0) : what_(what)
    {
        PyObject* object = sequence.get();
        // Any type other than a list or a tuple is refused with TypeError, quoting at most 200
        // characters of its type's name.
        if (PyList_Check(object)) {
            copy_ = require(PyList_AsTuple(object));
        } else if (PyTuple_Check(object)) {
            copy_ = require(PyTuple_GetSlice(object, 0, PyTuple_GET_SIZE(object)));
        } else {
            PyErr_Format(PyExc_TypeError, "%s must be a tuple or a list, not %.200s", what, Py_TYPE(object)->tp_name);
            pyext::raise_set();
        }
        const Py_ssize_t size = this->size();
        // A non-negative `expected` is an exact count, and `most` is then ignored; a negative one
        // asks for 1 to `most` items, as the credits do.
        if (expected >= 0 && size != expected) {
            PyErr_Format(PyExc_ValueError, "%s must have %zd items, not %zd", what, expected, size);
            pyext::raise_set();
        }
        if (expected < 0 && (size < 1 || size > most)) {
            PyErr_Format(PyExc_ValueError, "%s must have from 1 to %zd items, not %zd", what, most, size);
            pyext::raise_set();
        }
    }

    Py_ssize_t size() const noexcept { return PyTuple_GET_SIZE(copy_.get()); }
    const char* what() const noexcept { return what_; }
    // The item under a reference of its own, for a conversion that may run its Python code.
    Owned operator[](Py_ssize_t at) const { return Owned::from_borrowed(PyTuple_GET_ITEM(copy_.get(), at)); }

private:
    // Keeps every item alive, whatever then happens to the caller's sequence.
    Owned copy_;
    const char* what_;
};

// Every sequence of the arguments, copied before any item is converted.
struct Copies {
    Items lattice;
    Items amounts;
    std::optional<Items> half_back;
    Items credits;
    Items slots;
    Items win_at;
    Items reach;
    Items spins_within;
    Items fixed_moves;
};

Copies copy_arguments(Borrowed lattice, Borrowed amounts, Borrowed half_back, Borrowed ladder, Borrowed fixed_moves)
{
    std::optional<Items> rule;
    if (half_back.get() != Py_None) {
        rule.emplace(half_back, 2, "half_back");
    }
    // The ladder is checked before the other arguments because its credits' count sets how many
    // fixed_moves there must be: two credits mean three moves, the stake's first.
    const Items parts(ladder, 5, "ladder");
    Items credits(parts[0], -1, "credits", most_slots);
    const Py_ssize_t moves = 1 + credits.size();
    // A braced list's items are built left to right, so a fault in lattice is reported before one
    // in amounts, and so on down.
    return {Items(lattice, 6, "lattice"),
            Items(amounts, 4, "amounts"),
            std::move(rule),
            std::move(credits),
            Items(parts[1], steps, "slots"),
            Items(parts[2], steps, "win_at"),
            Items(parts[3], steps + 1, "reach"),
            Items(parts[4], steps + 1, "spins_within"),
            Items(fixed_moves, moves, "fixed_moves")};
}

// A float: TypeError for what is not a number, ValueError for an int past any float.
double as_double(const Items& items, Py_ssize_t at)
{
    const Owned item = items[at];
    const double value = PyFloat_AsDouble(item.get());
    // -1.0 is also a valid result, so only a set error marks failure; only an OverflowError is
    // rewritten.
    if (value == -1.0 && PyErr_Occurred()) {
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_ValueError, "%s[%zd] is too large for a float", items.what(), at);
        }
        pyext::raise_set();
    }
    return value;
}

template <std::size_t size>
void read_doubles(const Items& items, std::array<double, size>& into)
{
    for (std::size_t at = 0; at < size; ++at) {
        into[at] = as_double(items, static_cast<Py_ssize_t>(at));
    }
}

// An int from `lowest` to `highest`: TypeError for what is not an integer, ValueError outside.
long long as_integer(const Items& items, Py_ssize_t at, long long lowest = LLONG_MIN, long long highest = LLONG_MAX)
{
    const Owned item = items[at];
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(item.get(), &overflow);
    // An int beyond long long comes back as -1 with `overflow` set and no error, so it falls
    // through to the range check and reports as ValueError.
    if (value == -1 && overflow == 0 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    if (overflow != 0 || value < lowest || value > highest) {
        PyErr_Format(PyExc_ValueError, "%s[%zd] must be from %lld to %lld", items.what(), at, lowest, highest);
        pyext::raise_set();
    }
    return value;
}

std::int32_t as_index(const Items& items, Py_ssize_t at)
{
    return static_cast<std::int32_t>(as_integer(items, at, 0, INT32_MAX));
}

}  // namespace

Chase read_chase(Borrowed lattice, Borrowed amounts, Borrowed half_back, Borrowed ladder, Borrowed fixed_moves)
{
    const Copies copies = copy_arguments(lattice, amounts, half_back, ladder, fixed_moves);
    Chase chase{};
    // Items 0 and 1 may be any long long, and items 2 to 5 must lie from 0 to INT32_MAX. Item 4 is
    // read twice, filling the fifth and seventh fields alike.
    chase.lattice = {as_integer(copies.lattice, 0), as_integer(copies.lattice, 1), as_index(copies.lattice, 2),
                     as_index(copies.lattice, 3),   as_index(copies.lattice, 4),   as_index(copies.lattice, 5),
                     as_index(copies.lattice, 4)};
    chase.amounts = {as_double(copies.amounts, 0), as_double(copies.amounts, 1), as_double(copies.amounts, 2),
                     as_double(copies.amounts, 3)};
    if (copies.half_back) {
        chase.half_back = HalfBack{as_double(*copies.half_back, 0), as_double(*copies.half_back, 1)};
    }
    Ladder& into = chase.ladder;
    into.slots = static_cast<int>(copies.credits.size());
    for (int slot = 0; slot < into.slots; ++slot) {
        into.credit[static_cast<std::size_t>(slot)] = as_integer(copies.credits, slot);
    }
    for (int step = 0; step < steps; ++step) {
        // Each step's slot must name a credit read, 0 to slots - 1, which keeps 1 + slot a valid
        // index into the moves.
        into.slot[static_cast<std::size_t>(step)] =
            static_cast<std::int8_t>(as_integer(copies.slots, step, 0, into.slots - 1));
    }
    read_doubles(copies.win_at, into.win_at);
    read_doubles(copies.reach, into.reach);
    read_doubles(copies.spins_within, into.spins_within);
    // There is one fixed move per move: the stake's at 0 and credit slot k's at k + 1. A None
    // leaves it empty, as `chase{}` left it; an int must fit int32.
    for (int move = 0; move <= into.slots; ++move) {
        const Owned item = copies.fixed_moves[move];
        if (item.get() != Py_None) {
            chase.fixed_moves[static_cast<std::size_t>(move)] =
                static_cast<std::int32_t>(as_integer(copies.fixed_moves, move, INT32_MIN, INT32_MAX));
        }
    }
    return chase;
}

}  // namespace velmora::exact
