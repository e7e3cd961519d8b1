#pragma once

#include "app/CommandLine.h"

// xuediao --service: the program on its program folder without windows or a display. It loads
// the folder as the main window does, starts what the settings turn on and starts sending; every
// activity-log line goes to standard output, time-stamped, one line at a time. Questions take
// their safe answer (取消 where offered) and are logged with it. SIGTERM and SIGINT end it as the
// confirmed close does; the exit code is then 0. SIGHUP reads the settings files again.
namespace ServiceMode {

int run(const CommandLine& line, int argc, char* argv[]);

} // namespace ServiceMode
