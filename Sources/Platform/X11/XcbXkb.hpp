#pragma once

// xcb's XKB header names a field `explicit`, a C++ keyword; it is renamed while the header is read.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
