/*
 * Keeps a user's tip-of-the-day position and check box in SYS_USER and holds the SYS_TIP rows in
 * memory. Load has to run before Next or Save, because it fills the list and sets the index that
 * both of them use.
 */
#include "core/uTip.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include <QSqlQuery>

TTipOfDay::TTipOfDay(TdmMain& dm, qint64 userId) : FDm(dm), FUserId(userId) {}

bool TTipOfDay::WantsTips() const {
    const QVariant v = FDm.SelectFieldWhere(QStringLiteral("SHOWTIP"), QStringLiteral("SYS_USER"),
                                            {QStringLiteral("ID"), QString::number(FUserId)});
    return !v.isNull() && v.toLongLong() != 0;
}

void TTipOfDay::Load() {
    FTips.clear();
    FCurrent = 0;
    // A stored tip that is null or no longer in SYS_TIP matches no row, so FCurrent stays at 0,
    // the first tip.
    qint64 lastTip = -1;
    {
        QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT ID, SHOWTIP, SYS_TIP_ID FROM SYS_USER WHERE ID=?"), {FUserId});
        if (q.next() && !q.value(2).isNull()) lastTip = q.value(2).toLongLong();
    }
    QSqlQuery t = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT ID, SUBJECT, MSG FROM SYS_TIP ORDER BY ID"));
    while (t.next()) {
        FTips.append({t.value(0).toLongLong(), t.value(1).toString(), t.value(2).toString()});
        if (FTips.back().ID == lastTip) FCurrent = static_cast<int>(FTips.size()) - 1;
    }
    ShowTip = true;
}

void TTipOfDay::Next() {
    if (FTips.isEmpty()) return;
    FCurrent = (FCurrent + 1) % static_cast<int>(FTips.size());
}

void TTipOfDay::Save() {
    // With no tips loaded there is no element to index, so null is stored.
    const QVariant tipId = FTips.isEmpty() ? QVariant() : QVariant(FTips[FCurrent].ID);
    ExecSql(FDm.SQLConn_Main(), QStringLiteral("UPDATE SYS_USER SET SHOWTIP=?, SYS_TIP_ID=? WHERE ID=?"),
            {ShowTip ? 1 : 0, tipId, FUserId});
}
