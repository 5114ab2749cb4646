// Where an invoice stands: paid, part-paid, open, overdue or a credit note, at the edges of
// the half-cent rule and of the due date.
#include "sales/uArStatus.h"
#include <QSet>
#include <gtest/gtest.h>

namespace {
Money M(const char* s) { return *Money::parse(QString::fromLatin1(s)); }
}  // namespace

TEST(ArStatus, TableOfEdges) {
    const QDate due(2026, 3, 31);
    struct Case { const char* total; const char* paid; int factor; QDate today; const char* text; };
    const Case cases[] = {
        {"100.00", "100.00", 1, due.addDays(40), "Paid"},            // paid to the cent
        {"100.00", "99.9951", 1, due.addDays(40), "Paid"},           // less than half a cent open
        {"100.00", "99.995", 1, due, "Part-paid"},                   // exactly half a cent is still owed
        {"100.00", "99.995", 1, due.addDays(1), "Overdue (1 day)"},
        {"100.00", "120.00", 1, due.addDays(9), "Paid"},             // overpaid
        {"100.00", "0", 1, due, "Open"},                             // due today is not late
        {"100.00", "0", 1, due.addDays(30), "Overdue (30 days)"},
        {"100.00", "0.004", 1, due, "Open"},                         // a fraction of a cent paid is nothing
        {"100.00", "40.00", 1, due.addDays(-5), "Part-paid"},
        {"100.00", "0", -1, due.addDays(99), "Credit"},              // credit notes are never overdue
        {"0", "0", -1, due, "Credit"},
        {"100.00", "0", 0, due.addDays(99), ""},                     // a quotation owes nothing
        {"0", "0", 1, due.addDays(5), "Paid"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArTranStatus(M(c.total), M(c.paid), c.factor, due, c.today).Text(), QString::fromLatin1(c.text))
            << c.total << " paid " << c.paid << " factor " << c.factor << " on " << c.today.toString().toStdString();
}

TEST(ArStatus, ColourFollowsTheShownText) {
    EXPECT_FALSE(ArStatusColour(QString()).isValid());
    EXPECT_EQ(ArStatusColour(QStringLiteral("Overdue (12 days)")), TArStatus{TArStatusKind::Overdue}.Colour());
    QSet<QRgb> seen;
    for (TArStatusKind k : {TArStatusKind::Paid, TArStatusKind::PartPaid, TArStatusKind::Open, TArStatusKind::Overdue,
                            TArStatusKind::Credit}) {
        const TArStatus s{k, 3};
        EXPECT_EQ(ArStatusColour(s.Text()), s.Colour()) << s.Text().toStdString();
        seen.insert(s.Colour().rgb());
    }
    EXPECT_EQ(seen.size(), 5);  // each status tells itself apart
}
