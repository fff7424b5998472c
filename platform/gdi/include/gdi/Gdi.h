// The drawing interface the sampler draws through. On Windows it is the system's
// GDI; everywhere else it is our software renderer with the same names and rules,
// so code written against it compiles unchanged on both.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "gdi/SoftGdi.h"
#endif
