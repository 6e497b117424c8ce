#pragma once

// A storage layer for tests that wraps SQLite's default file system and, when told, behaves like a disk that fills
// up or a machine that stops: every write after a number of bytes fails, or the process is killed at a chosen
// fsync. It is registered as the default, so every connection opened afterwards goes through it.
namespace faultvfs {

// Registers the layer over the default file system once; later calls do nothing.
void install();
// No faults from here on; the counts start again from zero.
void reset();
// Writes succeed until `bytes` more bytes have been written; then every write fails with `code` (SQLITE_FULL,
// SQLITE_IOERR_WRITE, ...) until reset(), as on a disk that stays full.
void failWritesAfter(long long bytes, int code);
// The process kills itself (SIGKILL) at the n-th fsync from now, before that fsync runs.
void killAtSync(int n);
// Bytes written and fsyncs run since the last reset().
long long bytesWritten();
int syncs();
// True when a write has been refused since the last reset().
bool faulted();

} // namespace faultvfs
