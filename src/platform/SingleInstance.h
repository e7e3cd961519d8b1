#pragma once

#include <optional>
#include <string>

// One running copy of the program per program folder: a named lock inside the folder. A lock,
// once acquired, is held until this object is destroyed or the process ends.
class SingleInstance {
public:
    // The process that holds a lock, as it wrote itself down on taking it.
    struct Holder {
        long pid = 0;
        std::string started; // its local time then, "2027-01-03 18:10:05"
    };

    virtual ~SingleInstance() = default;
    // True when this process now holds the lock name in folder (or already did); false while
    // another holds it. The folder is created when missing.
    virtual bool tryAcquire(const std::string& folder, const std::string& name) = 0;
    // Who holds that lock now; nullopt when nobody does or the holder is not known.
    virtual std::optional<Holder> holder(const std::string& folder, const std::string& name) const = 0;
};
