#pragma once
// The window layer uses the framework's point, size and rectangle classes.
#include "platform/mfc/geometry.h"
