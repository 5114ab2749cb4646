/*
 * Checks that the days added to an invoice date come from the number after Net or, without Net,
 * from the number before days, and that terms naming neither fall due the same day.
 */
#include "sales/uArTranCalc.h"
#include <gtest/gtest.h>

TEST(DueDate, InvoiceDatePlusTheDaysTheTermsName) {
    const QDate d(2026, 12, 20);
    struct Case {
        const char* term;
        QDate due;
    };
    const Case cases[] = {
        {"Net 30", d.addDays(30)},           {"Net 30 days", d.addDays(30)},
        {"net30", d.addDays(30)},            {"14 days", d.addDays(14)},
        {"2/10 Net 30", d.addDays(30)},      {"Net 7, 2% within 3 days", d.addDays(7)},
        {"Due on receipt", d},               {"", d},
        {"Net 0", d},                        {"Net 14", QDate(2027, 1, 3)},  // over the year's end
    };
    for (const Case& c : cases) EXPECT_EQ(DueDateFor(d, QString::fromUtf8(c.term)), c.due) << c.term;
    // Without a valid invoice date there is no due date either.
    EXPECT_FALSE(DueDateFor(QDate(), QStringLiteral("Net 30")).isValid());
}
