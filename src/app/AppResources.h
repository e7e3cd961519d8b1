#pragma once

// Registers the application's pictures and tutorial files. The library is static, so its
// resources are linked in only through a call like this one; calling it again does nothing.
void initAppResources();
