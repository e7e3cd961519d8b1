#pragma once

#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMailboxTransport.h"
#include "platform/sim/SimMessageDialog.h"
#include "platform/sim/SimPower.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRuntime.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSingleInstance.h"

// Every simulated part, wired to one virtual clock and one clipboard: the world of a test or
// of the sandbox. Create it on the thread that plays the UI thread.
struct SimPlatform {
    explicit SimPlatform(std::int64_t startMillis = SimRuntime::kDefaultStart) : runtime(startMillis) {}

    SimRuntime runtime;
    SimClipboard clipboard;
    SimDesktop desktop{runtime.clock(), clipboard};
    SimShell shell{runtime.clock(), desktop};
    SimProcesses processes{runtime.clock()};
    SimPower power{runtime.clock()};
    SimSingleInstance singleInstance;
    SimMailboxTransport mailbox{runtime.uiThread()};
    SimMessageDialog dialog;
};
