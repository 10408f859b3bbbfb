#pragma once
// A SQLite VFS over the default one that can be told to fail every write, truncate and sync the
// way a full or dying disk does. Installed as the default VFS, so the store under test uses it
// without knowing.
namespace engine::testing {

void InstallFaultVfs();
// While on, writes fail with SQLITE_IOERR_WRITE (and friends); reads still work.
void SetDiskFailing(bool failing);

}  // namespace engine::testing
