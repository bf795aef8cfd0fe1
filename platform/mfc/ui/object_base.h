#pragma once
// The root of the framework's class tree: the window classes derive from the same CObject as the
// archive's classes, with its run-time class support.
#include "platform/mfc/object.h"
