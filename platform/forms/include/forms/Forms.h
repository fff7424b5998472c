// The forms layer: everything a program's window module needs in one include.
#pragma once

#include "forms/Application.h"
#include "forms/Classes.h"
#include "forms/Controls.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Image.h"
#include "forms/Label.h"
#include "forms/Panel.h"
#include "forms/Timer.h"
#include "graphics/Graphics.h"
