#pragma once

class PrefstoreLock;

// Waits for another writer's lock on a thread of its own while the calling
// thread, the GUI's, goes on with its events: windows repaint, timers fire,
// clicks arrive. It waits PrefstoreLock::WriterTimeoutMs at most, and ends
// sooner on lock->cancelWait() or when the application quits; then
// Prefstore::flush(lock) writes, or says why it cannot.
//
// Whatever the events do meanwhile happens before it returns, so the caller
// guards what it shows (the window may be gone, the user may have clicked).
void prefstoreWaitForLock(PrefstoreLock *lock);
