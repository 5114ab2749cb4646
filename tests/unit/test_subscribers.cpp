// The hook points with many subscribers: order, the kinds a subscriber serves, ending a
// subscription (also from inside a call), and the rules of the hooks that answer.
#include "core/uSubscribers.h"
#include <gtest/gtest.h>
#include <optional>

namespace {

struct KindCase {
    QString kind;
    QStringList called;
};

TEST(Subscribers, CalledInRegistrationOrderOnlyForTheKindsTheyServe) {
    TSubscribers<void(QStringList&)> hook;
    QStringList log;
    TSubscription all = hook.Subscribe({}, [](QStringList& l) { l << "all"; });
    TSubscription cust = hook.Subscribe({"AR_ACCT"}, [](QStringList& l) { l << "cust"; });
    TSubscription two = hook.Subscribe({"AP_ACCT", "AR_ACCT"}, [](QStringList& l) { l << "two"; });
    const KindCase cases[] = {
        {"AR_ACCT", {"all", "cust", "two"}},
        {"AP_ACCT", {"all", "two"}},
        {"IC_ITEM", {"all"}},
        {"", {"all"}},
    };
    for (const KindCase& c : cases) {
        log.clear();
        hook.Call(c.kind, log);
        EXPECT_EQ(log, c.called) << c.kind.toStdString();
        EXPECT_TRUE(hook.Any(c.kind));
    }
    all.Reset();
    EXPECT_FALSE(hook.Any("IC_ITEM")) << "only the subscriber for every kind served it";
    EXPECT_TRUE(hook.Any("AP_ACCT"));
}

TEST(Subscribers, AnEndedSubscriptionIsNoLongerCalled) {
    TSubscribers<void(int&)> hook;
    int a = 0, b = 0;
    TSubscription first = hook.Subscribe({}, [&a](int& n) { a += n; });
    {
        TSubscription second = hook.Subscribe({}, [&b](int& n) { b += n; });
        int one = 1;
        hook.Call("X", one);
    }
    int one = 1;
    hook.Call("X", one);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1) << "the handle went out of scope";

    // A moved handle keeps the subscription; the moved-from one ends nothing.
    TSubscription moved = std::move(first);
    EXPECT_FALSE(first);
    first.Reset();
    hook.Call("X", one);
    EXPECT_EQ(a, 3);
    // Assigning over a handle ends the subscription it held.
    moved = hook.Subscribe({}, [&b](int& n) { b += 10 * n; });
    hook.Call("X", one);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 11);

    // A handle may outlive its hook point: ending it then does nothing.
    TSubscription outliving;
    {
        TSubscribers<void()> gone;
        outliving = gone.Subscribe({}, [] {});
    }
    EXPECT_TRUE(outliving);
    outliving.Reset();
    EXPECT_FALSE(outliving);
}

TEST(Subscribers, EndingOrAddingDuringACallTakesEffectFromTheNextCall) {
    TSubscribers<void()> hook;
    QStringList log;
    std::optional<TSubscription> self, other, late;
    self = hook.Subscribe({}, [&] {
        log << "self";
        self->Reset();   // itself, while running
        other->Reset();  // one after it in this call
        late = hook.Subscribe({}, [&] { log << "late"; });
    });
    other = hook.Subscribe({}, [&] { log << "other"; });
    hook.Call("X");
    EXPECT_EQ(log, QStringList{"self"});
    log.clear();
    hook.Call("X");
    EXPECT_EQ(log, QStringList{"late"});
}

TEST(Subscribers, AnsweringHooksFirstTrueWinsOrAnyTrueCounts) {
    TSubscribers<bool(QStringList&)> hook;
    QStringList log;
    EXPECT_FALSE(hook.First("X", log));
    EXPECT_FALSE(hook.AnyOf("X", log));
    TSubscription no = hook.Subscribe({}, [](QStringList& l) { l << "no"; return false; });
    TSubscription yes = hook.Subscribe({"X"}, [](QStringList& l) { l << "yes"; return true; });
    TSubscription after = hook.Subscribe({}, [](QStringList& l) { l << "after"; return false; });

    // First: the first that answers true ends the call ("painted").
    EXPECT_TRUE(hook.First("X", log));
    EXPECT_EQ(log, (QStringList{"no", "yes"}));
    log.clear();
    EXPECT_FALSE(hook.First("Y", log)) << "the one that answers true does not serve Y";
    EXPECT_EQ(log, (QStringList{"no", "after"}));

    // AnyOf: every subscriber runs; true when any answered true ("changed").
    log.clear();
    EXPECT_TRUE(hook.AnyOf("X", log));
    EXPECT_EQ(log, (QStringList{"no", "yes", "after"}));
    log.clear();
    EXPECT_FALSE(hook.AnyOf("Y", log));
    EXPECT_EQ(log, (QStringList{"no", "after"}));
}

}  // namespace
