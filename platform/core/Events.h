// Events are plain callbacks: a std::function member that is called only when it is set.
#pragma once

#include <functional>
#include <utility>

namespace plakora {

template <class... Args> using TEvent = std::function<void(Args...)>;

template <class F, class... Args> inline void Fire(const F& event, Args&&... args)
{
    if (event) event(std::forward<Args>(args)...);
}

} // namespace plakora
