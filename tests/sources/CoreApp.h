#pragma once

#include <functional>

// Runs Qt's event loop until done() holds; false (and a test failure) after 20 seconds.
bool pumpUntil(const std::function<bool()>& done);
