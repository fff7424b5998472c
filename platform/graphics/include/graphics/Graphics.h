// The graphics classes: a bitmap with its drawing surface, the pen, brush and font
// of that surface, and the picture that an image control shows. They sit on the
// GDI interface only, so they are the same on every platform and can be used
// without any window system.
#pragma once

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/PenBrushFont.h"
#include "graphics/Picture.h"
