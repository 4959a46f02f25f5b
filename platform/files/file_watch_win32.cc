// No watch on Windows: nothing promises that a change notice (ReadDirectoryChangesW) has arrived
// when the call that made the change returns (under Wine it comes later, through the Wine
// server's own inotify), and a watched file's changes must show at once. Every file is confirmed
// by its version instead (volume, index, size, last write), read through its handle.
#include "platform/files/file_watch.h"

namespace platform {

bool WatchFile(const char*) { return false; }

ChangeEpochs CurrentChangeEpochs() { return {1, 1}; }

}  // namespace platform
