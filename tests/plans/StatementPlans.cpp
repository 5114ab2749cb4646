#include "StatementPlans.h"
#include <QRegularExpression>
#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <mutex>

namespace {
// The client library's own types: ISC_STATUS is a pointer-sized integer, handles are 32-bit.
using IscStatus = intptr_t;
using Handle = unsigned int;
using PrepareFn = IscStatus (*)(IscStatus*, Handle*, Handle*, unsigned short, const char*, unsigned short, void*);
using SqlInfoFn = IscStatus (*)(IscStatus*, Handle*, short, const char*, short, char*);
constexpr char InfoSqlGetPlan = 22, InfoEnd = 1, InfoTruncated = 2;

void* library() {
    static void* lib = [] {
        void* l = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
        return l ? l : dlopen("libfbclient.so.2", RTLD_NOW);
    }();
    return lib;
}

std::atomic<bool> g_recording{false};
std::mutex g_mutex;
std::vector<TPreparedStatement> g_statements;

QString planOf(Handle* stmt) {
    static const auto info = reinterpret_cast<SqlInfoFn>(dlsym(library(), "isc_dsql_sql_info"));
    if (!info) return QStringLiteral("(no isc_dsql_sql_info)");
    static char buffer[32000];
    IscStatus status[20] = {};
    const char items[] = {InfoSqlGetPlan, InfoEnd};
    if (info(status, stmt, sizeof items, items, sizeof buffer, buffer) != 0 || status[1] != 0)
        return QStringLiteral("(plan not available)");
    if (buffer[0] == InfoTruncated) return QStringLiteral("(plan truncated)");
    if (buffer[0] != InfoSqlGetPlan) return QString();
    const int len = static_cast<unsigned char>(buffer[1]) | (static_cast<unsigned char>(buffer[2]) << 8);
    return QString::fromUtf8(buffer + 3, len).simplified();
}
}  // namespace

extern "C" __attribute__((visibility("default"))) IscStatus isc_dsql_prepare(IscStatus* status, Handle* tra, Handle* stmt,
                                                                             unsigned short length, const char* sql,
                                                                             unsigned short dialect, void* sqlda) {
    static const auto real = reinterpret_cast<PrepareFn>(dlsym(library(), "isc_dsql_prepare"));
    const IscStatus r = real(status, tra, stmt, length, sql, dialect, sqlda);
    if (r == 0 && g_recording.load()) {
        TPreparedStatement s;
        s.Sql = length ? QString::fromUtf8(sql, length) : QString::fromUtf8(sql);
        s.Plan = planOf(stmt);
        std::lock_guard<std::mutex> lock(g_mutex);
        g_statements.push_back(std::move(s));
    }
    return r;
}

TStatementRecorder::TStatementRecorder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_statements.clear();
    g_recording = true;
}

TStatementRecorder::~TStatementRecorder() { g_recording = false; }

std::vector<TPreparedStatement> TStatementRecorder::Statements() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_statements;
}

QStringList PlanFaults(const TPreparedStatement& s) {
    // The tables that grow with every document.
    static const QRegularExpression documentTable(
        QStringLiteral("\\b(AR_TRAN|AR_TRANITEM|CB_TRAN|CB_TRANITEM|IC_BATCH|IC_BATCHITEM)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (!documentTable.match(s.Sql).hasMatch()) return {};
    QStringList faults;
    // "X NATURAL": a scan of every row; "X ORDER IDX": a walk along a whole index for the sort.
    static const QRegularExpression natural(QStringLiteral("([\\w$\"]+(?: [\\w$\"]+)?) NATURAL"));
    static const QRegularExpression order(QStringLiteral("([\\w$\"]+(?: [\\w$\"]+)?) ORDER ([\\w$]+)"));
    for (auto it = natural.globalMatch(s.Plan); it.hasNext();) {
        const QString what = it.next().captured(1);
        // The one-row system table the generators are drawn from.
        if (what == QLatin1String("SYS") || what == QLatin1String("RDB$DATABASE")) continue;
        faults << what + QStringLiteral(" read in full");
    }
    // The folder indexes: every row of a folder, however many the books hold (the count after a
    // save reads only the rows added since the folder was counted, along the key).
    static const QRegularExpression folder(QStringLiteral("INDEX \\((IX_\\w+_TV(?:_NO)?)\\)"));
    for (auto it = folder.globalMatch(s.Plan); it.hasNext();)
        faults << QStringLiteral("a whole folder read along ") + it.next().captured(1);
    for (auto it = order.globalMatch(s.Plan); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        faults << m.captured(1) + QStringLiteral(" walked along ") + m.captured(2);
    }
    return faults;
}
