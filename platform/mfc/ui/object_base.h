#pragma once
// Command targets and windows derive from the framework's object root.
#include "platform/mfc/object.h"
