// The installer's one public function.
#pragma once

#include "pyext/signature.hpp"

namespace installer {

extern const pyext::Signature add_code_after_line_signature;

}  // namespace installer
