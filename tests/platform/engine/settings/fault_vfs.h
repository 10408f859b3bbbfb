#pragma once
// A SQLite VFS over the default one that can be told to fail every write, truncate and sync the
// way a full or dying disk does, or that keeps what a power cut would leave of each file.
// Installed as the default VFS, so the store under test uses it without knowing.
#include <functional>
#include <map>
#include <string>

namespace engine::testing {

void InstallFaultVfs();
// While on, writes fail with SQLITE_IOERR_WRITE (and friends); reads still work.
void SetDiskFailing(bool failing);

// Power-cut model: while on, each file keeps the content it had at its last sync (a file never
// synced has none, a deleted one is gone), which is all a power loss is sure to leave. `before_io`
// runs before every write, truncate and sync, so a test can take a copy at any point of a save.
// Off drops the images and the hook.
void SetPowerCutModel(bool on, std::function<void()> before_io = {});
// File name (no directory) -> synced content, for every file of the model; -shm files are left
// out (SQLite rebuilds the index from the WAL).
std::map<std::string, std::string> SyncedFiles();

}  // namespace engine::testing
