// The bet cover lookup, on Python objects.
//
//     def where_is_it(number, domain):
//         if domain == 18 or domain == 12 or domain == 6 or domain == 3:
//             start = (number - 1) // domain * domain + 1
//             return list(range(start, start + domain))
//         if domain == 4:
//             for members, square in SQUARES:
//                 if number == members[0] or number == members[1] or ...:
//                     return list(square)
//             return None
//         if domain == 2:
//             k = 1 if number % 3 == 0 else 0
//             return [number - k, number - k + 1]
//         if domain == 1:
//             return number
//         return None

#include "strategy/bet_cover.hpp"

#include "pyext/ops.hpp"
#include "strategy/builtins.hpp"
#include "strategy/squares.hpp"

namespace velmora {
namespace {

using pyext::Borrowed;
using pyext::Owned;

bool is_size(Borrowed domain, long size) { return pyext::eq(domain, pyext::integer(size)); }

// list(range(start, start + domain)) with start = (number - 1) // domain * domain + 1
Owned block(Borrowed number, Borrowed domain)
{
    const Owned one = pyext::integer(1);
    const Owned start = pyext::add(pyext::mul(pyext::floordiv(pyext::sub(number, one), domain), domain), one);
    const Owned numbers = pyext::call(builtin(Builtin::range), start, pyext::add(start, domain));
    return pyext::require(PySequence_List(numbers.get()));
}

Owned square_of(Borrowed number)
{
    const Square* const square = square_taking(number);
    if (square == nullptr) {
        return pyext::none();
    }
    const auto& c = square->covered;
    return pyext::list_of(pyext::integer(c[0]), pyext::integer(c[1]), pyext::integer(c[2]), pyext::integer(c[3]));
}

// A number of column 3 pairs with its left neighbour, any other with its right one.
Owned cheval_of(Borrowed number)
{
    const Owned k = pyext::integer(pyext::eq(pyext::mod(number, pyext::integer(3)), pyext::integer(0)) ? 1 : 0);
    // `number - k` is worked out once for each item, as the list display does.
    const Owned low = pyext::sub(number, k);
    const Owned high = pyext::add(pyext::sub(number, k), pyext::integer(1));
    return pyext::list_of(low, high);
}

constexpr const char* where_is_it_parameters[] = {"number", "domain"};

}  // namespace

const Square* square_taking(Borrowed number)
{
    for (const Square& square : squares) {
        for (int member : square.members) {
            if (member != 0 && pyext::eq(number, pyext::integer(member))) {
                return &square;
            }
        }
    }
    return nullptr;
}

Owned where_is_it(Borrowed number, Borrowed domain)
{
    if (is_size(domain, 18) || is_size(domain, 12) || is_size(domain, 6) || is_size(domain, 3)) {
        return block(number, domain);
    }
    if (is_size(domain, 4)) {
        return square_of(number);
    }
    if (is_size(domain, 2)) {
        return cheval_of(number);
    }
    if (is_size(domain, 1)) {
        return Owned::from_borrowed(number);
    }
    return pyext::none();
}

const pyext::Signature where_is_it_signature =
    pyext::signature_for<where_is_it>("where_is_it", "Velmora_Strategy.<locals>.where_is_it", where_is_it_parameters);

}  // namespace velmora
