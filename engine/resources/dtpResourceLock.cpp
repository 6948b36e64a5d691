#include "engine/resources/dtpResourceLock.h"

#include <mutex>

namespace plakora {

namespace {
// Never destroyed: resources that static objects own may still lock it during static
// destruction.
std::recursive_mutex& ResourceMutex()
{
    static auto* m = new std::recursive_mutex;
    return *m;
}
} // namespace

void LockResources()
{
    ResourceMutex().lock();
}
void UnlockResources()
{
    ResourceMutex().unlock();
}

} // namespace plakora
