// The one global resource lock. It is re-entrant and held by every resource access, by the
// archive's load and save, by the lazy page load and by the page steps that rename archive
// entries, so that the background trim never touches an archive while it is being used.
#pragma once

namespace plakora {

void LockResources();
void UnlockResources();
// Runs the resource trim on the calling thread (dropping the objects and bytes of all but the
// most recently used resources); nothing while the resource thread is not running. The archive
// writer calls it after each page it writes.
void TrimResources();

class TResourceLock
{
public:
    TResourceLock() { LockResources(); }
    ~TResourceLock() { UnlockResources(); }
    TResourceLock(const TResourceLock&) = delete;
    TResourceLock& operator=(const TResourceLock&) = delete;
};

} // namespace plakora
