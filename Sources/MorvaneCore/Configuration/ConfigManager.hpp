#pragma once

// The configuration manager lives with the configuration store.
#include "MorvaneCore/Storage/ConfigManager.hpp"
