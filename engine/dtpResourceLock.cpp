/*
 * Serialises resource access through one recursive mutex: a thread may lock repeatedly and must
 * unlock as often.
 */
#include "dtpResourceLock.h"

#include <mutex>

namespace plakora {

namespace {
std::recursive_mutex& ResourceMutex()
{
    static std::recursive_mutex m;
    return m;
}
} // namespace

void LockResources() { ResourceMutex().lock(); }
void UnlockResources() { ResourceMutex().unlock(); }

} // namespace plakora
