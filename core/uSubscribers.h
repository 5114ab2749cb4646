#pragma once
// Any number of subscribers to one hook point, called in registration order. Each subscriber
// names the kinds of caller it serves (empty: every kind); the caller passes its own kind with
// every call. A subscription ends when its handle goes (or on Reset), so parts that come and go
// (and tests) leave nothing behind.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The handle of one subscription: removes it when reset or destroyed. Safe to outlive the hook
// point it came from (the removal then does nothing).
class TSubscription {
public:
    TSubscription() = default;
    explicit TSubscription(std::function<void()> remove) : FRemove(std::move(remove)) {}
    TSubscription(TSubscription&& o) noexcept : FRemove(std::exchange(o.FRemove, nullptr)) {}
    TSubscription& operator=(TSubscription&& o) noexcept {
        if (this != &o) {
            Reset();
            FRemove = std::exchange(o.FRemove, nullptr);
        }
        return *this;
    }
    TSubscription(const TSubscription&) = delete;
    TSubscription& operator=(const TSubscription&) = delete;
    ~TSubscription() { Reset(); }

    void Reset() {
        if (auto remove = std::exchange(FRemove, nullptr)) remove();
    }
    explicit operator bool() const { return static_cast<bool>(FRemove); }

private:
    std::function<void()> FRemove;
};

template <typename Signature>
class TSubscribers;

template <typename R, typename... Args>
class TSubscribers<R(Args...)> {
public:
    using TFn = std::function<R(Args...)>;

    TSubscribers() = default;
    TSubscribers(const TSubscribers&) = delete;
    TSubscribers& operator=(const TSubscribers&) = delete;

    [[nodiscard]] TSubscription Subscribe(QStringList kinds, TFn fn) {
        const std::uint64_t id = FState->NextId++;
        FState->Entries.push_back({id, std::move(kinds), std::move(fn)});
        return TSubscription([weak = std::weak_ptr<TState>(FState), id] {
            if (auto state = weak.lock()) state->Remove(id);
        });
    }

    // Whether anyone serves this kind (a menu entry without one stays hidden).
    bool Any(const QString& kind) const {
        for (const TEntry& e : FState->Entries)
            if (e.Fn && e.Serves(kind)) return true;
        return false;
    }

    // Every subscriber of the kind, in order.
    void Call(const QString& kind, Args... args) const {
        Run(kind, [&](const TFn& fn) {
            fn(args...);
            return false;
        });
    }

    // Answering hooks: the first subscriber that answers true ends the call ("painted").
    bool First(const QString& kind, Args... args) const {
        return Run(kind, [&](const TFn& fn) { return static_cast<bool>(fn(args...)); });
    }

    // Consenting hooks: true unless a subscriber answers false, which ends the call (also true
    // when nobody serves the kind).
    bool All(const QString& kind, Args... args) const {
        return !Run(kind, [&](const TFn& fn) { return !static_cast<bool>(fn(args...)); });
    }

    // Answering hooks: every subscriber is called; true when any answered true ("changed").
    bool AnyOf(const QString& kind, Args... args) const {
        bool any = false;
        Run(kind, [&](const TFn& fn) {
            any = static_cast<bool>(fn(args...)) || any;
            return false;
        });
        return any;
    }

private:
    struct TEntry {
        std::uint64_t Id;
        QStringList Kinds;
        TFn Fn;
        bool Serves(const QString& kind) const { return Kinds.isEmpty() || Kinds.contains(kind); }
    };
    struct TState {
        std::vector<TEntry> Entries;
        std::uint64_t NextId = 1;
        int Calling = 0;
        // A subscriber may unsubscribe (itself or another) during a call: the entry is only
        // emptied then, and dropped once no call is running.
        void Remove(std::uint64_t id) {
            for (TEntry& e : Entries)
                if (e.Id == id) e.Fn = nullptr;
            if (Calling == 0) Compact();
        }
        void Compact() {
            std::erase_if(Entries, [](const TEntry& e) { return !e.Fn; });
        }
    };

    // Calls `each` for the subscribers of the kind until it returns true; true when one did.
    // Subscribers added during the call wait for the next one.
    template <typename Each>
    bool Run(const QString& kind, Each each) const {
        const std::shared_ptr<TState> state = FState;
        struct TDepth {
            TState& S;
            explicit TDepth(TState& s) : S(s) { ++S.Calling; }
            ~TDepth() {
                if (--S.Calling == 0) S.Compact();
            }
        } depth(*state);
        const std::size_t n = state->Entries.size();
        for (std::size_t i = 0; i < n; ++i) {
            const TEntry& e = state->Entries[i];
            if (!e.Fn || !e.Serves(kind)) continue;
            const TFn fn = e.Fn;  // the entry may be emptied while it runs
            if (each(fn)) return true;
        }
        return false;
    }

    std::shared_ptr<TState> FState = std::make_shared<TState>();
};
