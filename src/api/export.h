// The core is compiled with hidden visibility; the C API's functions are
// marked to leave the shared library (its version script then keeps them).
#pragma once

#define TARLO_EXPORT __attribute__((visibility("default")))
