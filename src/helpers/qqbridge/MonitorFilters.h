#pragma once

// The bridge applies the same group and sender lists as the monitoring server.
#include "sources/MonitorFilters.h"
