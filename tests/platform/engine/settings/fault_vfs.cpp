/*
 * Wraps SQLite's default VFS so that tests can break or observe disk I/O beneath an unmodified
 * store. InstallFaultVfs has to run before a connection is opened, because SQLite picks the VFS at
 * open time. Open then gives the file our method table, and from there calls are passed on to the
 * real file. Write, Truncate and Sync first run the power-cut hook, then check the failure switch,
 * and only then touch the disk. A successful Sync also stores the file's content in a map that
 * SyncedFiles copies out. The switch, hook and map are shared by the whole process.
 */
#include "platform/engine/settings/fault_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace engine::testing {

namespace {

// Atomic, so it can be flipped while another thread is doing I/O; the power-cut state below has no
// such protection.
std::atomic<bool> failing{false};
// Null until InstallFaultVfs runs, and also its sign that the wrapper is already in place. The
// forwarding functions use it unchecked, since SQLite reaches them only through the registered
// VFS.
sqlite3_vfs* real_vfs = nullptr;

// The power-cut model; touched only by the thread that runs the store.
bool power_model = false;
std::function<void()> before_io;
// Keyed by the path given to Open, so Delete has to be given the same spelling to find an entry.
std::map<std::string, std::string> synced;  // full path -> content at the last sync

// Our file header followed by the real VFS's file, in one allocation made by SQLite.
struct FaultFile {
  // Must stay the first member: SQLite holds a sqlite3_file pointer to this struct, and the casts
  // back to FaultFile rely on the shared address.
  sqlite3_file base;
  // Points into the same allocation, just past this struct, so it is closed but not freed on its
  // own.
  sqlite3_file* real;
  std::string* path;  // owned; null for a file without a name
};

void BeforeIo() {
  if (power_model && before_io) before_io();
}

sqlite3_file* Real(sqlite3_file* f) {
  return reinterpret_cast<FaultFile*>(f)->real;
}

// Frees the path but leaves the synced image in place, because a closed file is still on disk
// after a power cut.
int Close(sqlite3_file* f) {
  auto* ff = reinterpret_cast<FaultFile*>(f);
  delete ff->path;
  ff->path = nullptr;
  return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}
// The hook runs before the failure check, so a refused write still counts as an I/O step. A
// refused write leaves the real file untouched; there are no partial writes.
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  BeforeIo();
  if (failing) return SQLITE_IOERR_WRITE;
  return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  BeforeIo();
  if (failing) return SQLITE_IOERR_TRUNCATE;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
// What the file holds now, read through the real VFS.
std::string Content(sqlite3_file* real) {
  sqlite3_int64 size = 0;
  // An empty file gives an empty string, which Sync still records, so a file synced at length zero
  // exists in the model.
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || size <= 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  if (real->pMethods->xRead(real, bytes.data(), static_cast<int>(size), 0) != SQLITE_OK) return {};
  return bytes;
}

int Sync(sqlite3_file* f, int flags) {
  BeforeIo();
  if (failing) return SQLITE_IOERR_FSYNC;
  const int rc = Real(f)->pMethods->xSync(Real(f), flags);
  auto* ff = reinterpret_cast<FaultFile*>(f);
  // Taken after the real sync has succeeded, so a failed sync leaves the previous image as what
  // survives.
  if (rc == SQLITE_OK && power_model && ff->path) synced[*ff->path] = Content(Real(f));
  return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int del) {
  return Real(f)->pMethods->xShmUnmap(Real(f), del);
}
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return Real(f)->pMethods->xUnfetch(Real(f), off, p);
}

// Filled by position, so the order must match sqlite3_io_methods. The 3 is the interface version,
// which tells SQLite that the shared-memory and fetch methods are present.
const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* ff = reinterpret_cast<FaultFile*>(f);
  // The real file's object starts right behind our header, in the room that szOsFile reserves.
  ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
  ff->path = nullptr;
  int rc = real_vfs->xOpen(real_vfs, name, ff->real, flags, out_flags);
  // Allocated only when xClose will follow, as Close is what frees it.
  if (ff->real->pMethods && name) ff->path = new std::string(name);
  // SQLite calls xClose only when pMethods is set, and the real file is open only on success.
  ff->base.pMethods = ff->real->pMethods ? &kMethods : nullptr;
  return rc;
}
int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (power_model) synced.erase(name);
  return real_vfs->xDelete(real_vfs, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
  return real_vfs->xDlOpen(real_vfs, name);
}
void DlError(sqlite3_vfs*, int n, char* out) {
  real_vfs->xDlError(real_vfs, n, out);
}
void (*DlSym(sqlite3_vfs*, void* lib, const char* sym))(void) {
  return real_vfs->xDlSym(real_vfs, lib, sym);
}
void DlClose(sqlite3_vfs*, void* lib) {
  real_vfs->xDlClose(real_vfs, lib);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
  return real_vfs->xRandomness(real_vfs, n, out);
}
int Sleep(sqlite3_vfs*, int us) {
  return real_vfs->xSleep(real_vfs, us);
}
int CurrentTime(sqlite3_vfs*, double* out) {
  return real_vfs->xCurrentTime(real_vfs, out);
}
int GetLastError(sqlite3_vfs*, int n, char* out) {
  return real_vfs->xGetLastError(real_vfs, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return real_vfs->xCurrentTimeInt64(real_vfs, out);
}

// SQLite keeps this pointer and links the struct into its VFS list, so it needs static storage.
sqlite3_vfs fault_vfs;

}  // namespace

// A second call must return early: the default VFS would by then be this one, and it would forward
// to itself.
void InstallFaultVfs() {
  if (real_vfs) return;
  sqlite3_initialize();
  real_vfs = sqlite3_vfs_find(nullptr);
  // xCurrentTimeInt64, forwarded below, exists only from version 2 of the VFS interface.
  if (!real_vfs || real_vfs->iVersion < 2) throw std::runtime_error("no usable default VFS");
  std::memset(&fault_vfs, 0, sizeof fault_vfs);
  fault_vfs.iVersion = 2;
  // SQLite allocates this many bytes per open file. With 8-byte pointers the header takes 24, so
  // the real file begins at offset 24.
  fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_vfs->szOsFile;
  fault_vfs.mxPathname = real_vfs->mxPathname;
  fault_vfs.zName = "fault";
  fault_vfs.xOpen = Open;
  fault_vfs.xDelete = Delete;
  fault_vfs.xAccess = Access;
  fault_vfs.xFullPathname = FullPathname;
  fault_vfs.xDlOpen = DlOpen;
  fault_vfs.xDlError = DlError;
  fault_vfs.xDlSym = DlSym;
  fault_vfs.xDlClose = DlClose;
  fault_vfs.xRandomness = Randomness;
  fault_vfs.xSleep = Sleep;
  fault_vfs.xCurrentTime = CurrentTime;
  fault_vfs.xGetLastError = GetLastError;
  fault_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  if (sqlite3_vfs_register(&fault_vfs, /*makeDflt=*/1) != SQLITE_OK) {
    throw std::runtime_error("cannot register the fault VFS");
  }
}

void SetDiskFailing(bool on) {
  failing = on;
}

// Images are cleared when switching on as well, so each run starts with nothing synced.
void SetPowerCutModel(bool on, std::function<void()> hook) {
  power_model = on;
  before_io = on ? std::move(hook) : nullptr;
  synced.clear();
}

// Returns a copy, which stays usable after the model is switched off. Directories are dropped from
// the names, so files of the same name in two directories would share one entry.
std::map<std::string, std::string> SyncedFiles() {
  std::map<std::string, std::string> out;
  for (const auto& [path, bytes] : synced) {
    std::string name = std::filesystem::path(path).filename().string();
    if (!name.ends_with("-shm")) out.emplace(std::move(name), bytes);
  }
  return out;
}

}  // namespace engine::testing
