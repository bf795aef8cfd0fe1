#pragma once
// Resource modules and the resource chain.
#include "platform/resources/chain.h"
#include "platform/resources/module.h"
