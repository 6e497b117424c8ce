/*
 * Wraps SQLite's default file system in a layer that passes every call through while counting
 * bytes written and fsyncs, refusing writes past a byte budget and killing the process at a chosen
 * fsync. install() must run before any connection is opened, because it registers the layer as the
 * default file system. All files share one global State, so the budget and the counts cover every
 * connection and file together until reset(). Each open file is a File header followed in the same
 * allocation by the real file's storage, and every method reaches the real file through realOf().
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace faultvfs {

namespace {

struct State {
    long long written = 0;
    // This is the total written at which writes start to fail; it is an absolute count, not a
    // remaining amount.
    long long budget = -1; // -1: no limit
    int failCode = SQLITE_FULL;
    int syncs = 0;
    int killAt = 0; // 0: never
    bool faulted = false;
};

State g_state;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

struct File {
    sqlite3_file base;
    sqlite3_file* real; // follows this struct in the same allocation
};

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f)
{
    return realOf(f)->pMethods->xClose(realOf(f));
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    // A write that would cross the budget fails whole and is not counted. Example: 4096 bytes
    // written, then failWritesAfter(1000) sets the budget to 5096, and the next 4096-byte write
    // fails because 8192 > 5096. Since written stays the same, every later write fails too.
    if (g_state.budget >= 0 && g_state.written + amount > g_state.budget) {
        g_state.faulted = true;
        return g_state.failCode;
    }
    g_state.written += amount;
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

int xSync(sqlite3_file* f, int flags)
{
    ++g_state.syncs;
    // The count is raised before the check. Example: syncs is 3 and killAtSync(1) sets killAt to
    // 4, so the next fsync makes syncs 4 and kills the process before the real fsync runs.
    if (g_state.killAt > 0 && g_state.syncs >= g_state.killAt)
        ::kill(::getpid(), SIGKILL);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}

int xLock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}

int xUnlock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}

int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}

int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}

int xSectorSize(sqlite3_file* f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}

int xDeviceCharacteristics(sqlite3_file* f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}

int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}

void xShmBarrier(sqlite3_file* f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}

int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}

int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    // Pages read through memory maps would bypass the counts; the pager falls back to xRead.
    (void)f;
    (void)offset;
    (void)amount;
    *out = nullptr;
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    (void)f;
    (void)offset;
    (void)p;
    return SQLITE_OK;
}

// Version 3 tells SQLite that the shared-memory and fetch methods are present, and xFetch always
// hands back no mapping.
const sqlite3_io_methods kMethods = {
    3,           xClose,      xRead,      xWrite,     xTruncate,   xSync,    xFileSize,
    xLock,       xUnlock,     xCheckReservedLock,     xFileControl, xSectorSize, xDeviceCharacteristics,
    xShmMap,     xShmLock,    xShmBarrier, xShmUnmap, xFetch,      xUnfetch,
};

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    (void)vfs;
    auto* file = reinterpret_cast<File*>(f);
    // The real file's storage starts right after the File header; szOsFile in install() reserves
    // room for both.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, size_t(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // If the real open leaves no methods, the wrapper leaves none either, so SQLite will not call
    // xClose on a file that was never opened.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}

void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

void xDlError(sqlite3_vfs*, int n, char* out)
{
    g_real->xDlError(g_real, n, out);
}

void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}

void xDlClose(sqlite3_vfs*, void* handle)
{
    g_real->xDlClose(g_real, handle);
}

int xRandomness(sqlite3_vfs*, int n, char* out)
{
    return g_real->xRandomness(g_real, n, out);
}

int xSleep(sqlite3_vfs*, int micro)
{
    return g_real->xSleep(g_real, micro);
}

int xCurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}

int xGetLastError(sqlite3_vfs*, int n, char* out)
{
    // A real file system without xGetLastError reports 0 rather than being called through a null
    // pointer.
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}

int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

} // namespace

void install()
{
    // A second call returns here, so the layer is never registered twice over itself.
    if (g_real)
        return;
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = sqlite3_vfs{};
    // Version 2 covers xCurrentTimeInt64, which is set below, and leaves out the system-call
    // override methods, which are not set.
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "memorybook-fault";
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xDlOpen = xDlOpen;
    g_vfs.xDlError = xDlError;
    g_vfs.xDlSym = xDlSym;
    g_vfs.xDlClose = xDlClose;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xGetLastError;
    g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 1);
}

void reset()
{
    g_state = State{};
}

void failWritesAfter(long long bytes, int code)
{
    g_state.budget = g_state.written + bytes;
    g_state.failCode = code;
}

void killAtSync(int n)
{
    g_state.killAt = g_state.syncs + n;
}

long long bytesWritten()
{
    return g_state.written;
}

int syncs()
{
    return g_state.syncs;
}

bool faulted()
{
    return g_state.faulted;
}

} // namespace faultvfs
