// Tries the single-instance lock from a separate process: exit 0 when acquired, 1 when refused.
#include "platform/linux/LinuxSingleInstance.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    LinuxSingleInstance instance(argv[1]);
    return instance.tryAcquire(argv[2]) ? 0 : 1;
}
