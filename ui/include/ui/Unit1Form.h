#pragma once

#include "ui/FormDescription.h"

// The main window's description.
const FormDescription& Form1Description();
