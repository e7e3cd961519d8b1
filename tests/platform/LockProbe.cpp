// Takes the single-instance lock from a separate process.
//   lock_probe try FOLDER NAME    exit 0 when acquired, 1 when refused
//   lock_probe hold FOLDER NAME   once acquired, prints "held <pid>" and keeps the lock until
//                                 killed; exit 1 when refused
#include "platform/linux/LinuxSingleInstance.h"

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    LinuxSingleInstance instance;
    if (!instance.tryAcquire(argv[2], argv[3]))
        return 1;
    if (mode == "hold") {
        std::printf("held %ld\n", static_cast<long>(getpid()));
        std::fflush(stdout);
        for (;;)
            pause();
    }
    return mode == "try" ? 0 : 2;
}
