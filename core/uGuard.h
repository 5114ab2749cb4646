#pragma once
// The one guard every Qt entry point runs through (slots, model calls, event handlers, timers):
// an exception must never unwind into Qt. EAbort is silent; anything else becomes a message
// box with the database's or the library's own text, and the program goes on.
#include <QString>
#include <exception>
#include <functional>
#include <utility>

// Thrown by an event handler to stop the operation silently (the caller shows nothing).
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
[[noreturn]] inline void Abort() { throw EAbort(); }

// The text shown for an exception caught at an entry point; empty for EAbort.
QString ExceptionText(std::exception_ptr e);
// Shows what ExceptionText gives through the current prompt (nothing for EAbort).
void ReportException(std::exception_ptr e) noexcept;

// Runs f; true when it finished, false when it threw (the error was already shown).
bool GuardCall(const std::function<void()>& f) noexcept;

namespace guard_detail {
// The wrapper takes exactly the slot's arguments, so Qt passes it only those.
template <class F, class C, class R, class... A>
auto wrap(F f, R (C::*)(A...) const) {
    return [f = std::move(f)](A... args) { GuardCall([&] { f(std::forward<A>(args)...); }); };
}
template <class F, class C, class R, class... A>
auto wrap(F f, R (C::*)(A...)) {
    return [f = std::move(f)](A... args) mutable { GuardCall([&] { f(std::forward<A>(args)...); }); };
}
}  // namespace guard_detail

// Wraps a slot so that a connection never lets an exception into Qt:
//   connect(btn, &QPushButton::clicked, this, Guarded([this] { Save(); }));
template <class F>
auto Guarded(F f) {
    return guard_detail::wrap(std::move(f), &F::operator());
}
// The member-function form: connect(b, &QPushButton::clicked, this, Guarded(this, &TfmX::Click)).
template <class T, class R, class... A>
auto Guarded(T* obj, R (T::*m)(A...)) {
    return [obj, m](A... args) { GuardCall([&] { (obj->*m)(std::forward<A>(args)...); }); };
}
template <class T, class R, class... A>
auto Guarded(T* obj, R (T::*m)(A...) const) {
    return [obj, m](A... args) { GuardCall([&] { (obj->*m)(std::forward<A>(args)...); }); };
}
