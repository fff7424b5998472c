#pragma once

#include "FormDescription.h"

// The main window's description.
const FormDescription& Form1Description();
