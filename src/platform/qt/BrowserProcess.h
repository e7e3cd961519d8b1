#pragma once

// What a process that embeds Qt WebEngine needs before its application object exists.
namespace BrowserProcess {

// The browser's sandbox refuses to run as root, so there it goes without (and without the GPU);
// every other user keeps it. Call before creating the QApplication.
void prepare();

} // namespace BrowserProcess
