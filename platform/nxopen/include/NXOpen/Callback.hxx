// Handlers that NX calls back: a callable of a fixed signature, usually a
// member function bound to its object with make_callback.
#pragma once

#include <functional>
#include <utility>

namespace NXOpen {

template <typename R, typename... Args>
class Callback {
public:
    Callback() = default;
    template <typename F>
    explicit Callback(F f) : fn_(std::move(f)) {}

    R operator()(Args... args) const { return fn_(args...); }
    explicit operator bool() const { return static_cast<bool>(fn_); }

private:
    std::function<R(Args...)> fn_;
};

template <typename T, typename R, typename... Args>
Callback<R, Args...> make_callback(T* object, R (T::*method)(Args...)) {
    return Callback<R, Args...>([object, method](Args... args) -> R { return (object->*method)(args...); });
}

template <typename T, typename R, typename... Args>
Callback<R, Args...> make_callback(const T* object, R (T::*method)(Args...) const) {
    return Callback<R, Args...>([object, method](Args... args) -> R { return (object->*method)(args...); });
}

template <typename R, typename... Args>
Callback<R, Args...> make_callback(R (*function)(Args...)) {
    return Callback<R, Args...>(function);
}

}  // namespace NXOpen
