#pragma once

#include <string>

// One running copy of the program per user session. A name, once acquired, is held until
// this object is destroyed or the process ends.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // True when this process now holds name (or already did); false while another holds it.
    virtual bool tryAcquire(const std::string& name) = 0;
};
