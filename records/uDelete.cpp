/*
 * Finds the rows that depend on one parent row, by the rules in SYS_DEPENDENCY, and either gathers
 * them for display or deletes them. Both routes start with LoadDependencies, which checks the
 * names before they are put into statement text. TDeleteCore keeps the rows it finds in Sections,
 * and DeleteAllowed answers from that list, so the list has to be populated first.
 * DeleteSubDependencies does not use the sections: it reads and counts again on the connection it
 * is given.
 */
#include "records/uDelete.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString text(const QSqlQuery& q, const char* column) { return q.value(QString::fromLatin1(column)).toString().trimmed(); }

// The shown columns of a rule; a rule may leave the second one empty.
QStringList shownFields(const TDependency& d) {
    QStringList out;
    for (const QString& f : {d.FNameField1, d.FNameField2})
        if (!f.isEmpty()) out << QuoteSqlName(f);
    return out;
}

int countRows(const QSqlDatabase& db, const TDependency& d, qint64 id) {
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT COUNT(*) FROM ") + QuoteSqlName(d.TableName) + QStringLiteral(" WHERE ") +
                              QuoteSqlName(d.FKeyField) + QStringLiteral("=?"),
                          {id});
    return q.next() ? q.value(0).toInt() : 0;
}

}  // namespace

std::vector<TDependency> LoadDependencies(const QSqlDatabase& db, const QString& ptable) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT * FROM SYS_DEPENDENCY WHERE PTABLE=? ORDER BY DELTYPE, ID"), {ptable});
    std::vector<TDependency> out;
    while (q.next()) {
        TDependency d;
        d.TableName = CheckSqlName(text(q, "TABLENAME"));
        d.TableTitle = text(q, "TABLETITLE");
        d.FKeyField = CheckSqlName(text(q, "FKEYFIELD"));
        d.FNameField1 = CheckSqlName(text(q, "FNAMEFIELD1"));
        d.FNameField2 = text(q, "FNAMEFIELD2");
        // An empty second column is legal and skips the check, which is run here for its
        // exception.
        if (!d.FNameField2.isEmpty()) CheckSqlName(d.FNameField2);
        d.FNameTitle1 = text(q, "FNAMETITLE1");
        d.FNameTitle2 = text(q, "FNAMETITLE2");
        d.FNameWidth1 = q.value(QStringLiteral("FNAMEWIDTH1")).toInt();
        d.FNameWidth2 = q.value(QStringLiteral("FNAMEWIDTH2")).toInt();
        d.DelType = q.value(QStringLiteral("DELTYPE")).toInt();
        out.push_back(std::move(d));
    }
    return out;
}

QString DependentRowsSql(const TDependency& d) {
    // Quoted names: a shown column may be a reserved word such as ACTION.
    const QString shown = shownFields(d).join(QLatin1Char(','));
    // ID has to stay first and the shown columns next, because CreateDependencyCDSNotEmpty
    // addresses the fields by position. Quoting aside, shown columns NAME and CODE give SELECT
    // ID,NAME,CODE ... ORDER BY NAME,CODE.
    return QStringLiteral("SELECT ID,") + shown + QStringLiteral(" FROM ") + QuoteSqlName(d.TableName) +
           QStringLiteral(" WHERE ") + QuoteSqlName(d.FKeyField) + QStringLiteral("=? ORDER BY ") + shown;
}

QString GetDelTypeName(int aType, int count, const QString& tableTitle) {
    QString s;
    switch (aType) {
    case 0: s = QStringLiteral("This record has the following [%1] [%2] records belonging to it, they will be deleted as well"); break;
    case 1: s = QStringLiteral("Below [%1] records in [%2] table are referencing to this record, they will be deleted as well"); break;
    case 2: s = QStringLiteral("Below [%1] records in [%2] table are referencing to this record, they will be kept (reference lost)"); break;
    default: s = QStringLiteral("Below [%1] records in [%2] table are referencing to this record, deletion not allowed"); break;
    }
    // The title goes in last, so a percent sign inside it is not taken for a placeholder. Type 2
    // with 3 rows of Orders starts "Below [3] records in [Orders] table".
    return s.arg(count).arg(tableTitle);
}

int DeleteSectionGridHeight(int panelHeight, int sections) {
    if (sections <= 0) return 0;
    // For a panel of 400 and 3 sections: 400 - 40 - 20 = 340, and 340 / 3 rounds to 113.
    return qRound(double(panelHeight - 20 * (sections - 1) - 20) / sections);
}

TDeleteCore::TDeleteCore(TdmMain& dm, const QString& table, qint64 id) : PTable(table), PId(id), FDm(dm) {}

bool TDeleteCore::PopulateSubDependenciesNeedToShowForm() {
    // Without this a second call would append its sections to those of the first.
    FreeAllCDS();
    bool show = false;
    for (const TDependency& d : LoadDependencies(FDm.SQLConn_Main(), PTable))
        if (CreateDependencyCDSNotEmpty(d) && d.DelType > 0) show = true;
    return show;
}

bool TDeleteCore::CreateDependencyCDSNotEmpty(const TDependency& d) {
    auto cds = std::make_unique<TClientDataSet>();
    cds->setObjectName(QStringLiteral("CDS_") + d.TableName);
    cds->SetConnectionName(FDm.mainConnectionName());
    cds->SetCommandText(DependentRowsSql(d));
    cds->SetParams({PId});
    cds->Open();
    if (cds->IsEmpty()) return false;
    // Field 0 is the ID from DependentRowsSql; field 2 exists when the rule names a second column.
    cds->Fields(0)->SetVisible(false);
    cds->Fields(1)->SetDisplayLabel(d.FNameTitle1);
    if (cds->FieldCount() > 2) cds->Fields(2)->SetDisplayLabel(d.FNameTitle2);
    TDependencySection s;
    s.Dep = d;
    // The count is taken before the dataset is moved into the section.
    s.Caption = GetDelTypeName(d.DelType, cds->RecordCount(), d.TableTitle);
    s.CDS = std::move(cds);
    Sections.push_back(std::move(s));
    return true;
}

bool TDeleteCore::DeleteAllowed() const {
    // Rules without rows have no section, so a blocking rule that matches nothing does not forbid
    // the delete.
    for (const TDependencySection& s : Sections)
        if (s.Dep.DelType >= 3) return false;
    return true;
}

void DeleteSubDependencies(const QSqlDatabase& db, const QString& table, qint64 id) {
    const std::vector<TDependency> deps = LoadDependencies(db, table);
    // Every refusal before any delete: a refused delete changes nothing even before the rollback.
    for (const TDependency& d : deps) {
        if (d.DelType < 3) continue;
        const int n = countRows(db, d, id);
        if (n > 0) throw DbError(GetDelTypeName(d.DelType, n, d.TableTitle));
    }
    for (const TDependency& d : deps) {
        // Type 2 rows are left as they are. Type 0 rows go before type 1 rows, following the order
        // of LoadDependencies, and the rules of the dependent tables themselves are not followed.
        if (d.DelType != 0 && d.DelType != 1) continue;
        ExecSql(db,
                QStringLiteral("DELETE FROM ") + QuoteSqlName(d.TableName) + QStringLiteral(" WHERE ") +
                    QuoteSqlName(d.FKeyField) + QStringLiteral("=?"),
                {id});
    }
}
