/*
 * Turns an exception caught at an entry point into a message box: GuardCall catches,
 * ReportException shows, and ExceptionText picks the words.
 */
#include "core/uGuard.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include <cstdio>

QString ExceptionText(std::exception_ptr e) {
    try {
        // Rethrowing gives the stored exception its type back. EAbort must be caught before
        // std::exception, its base, or a silent stop would be shown as an error.
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return {};
    } catch (const DbError& x) {
        return x.message();
    } catch (const std::exception& x) {
        const QString t = QString::fromLocal8Bit(x.what());
        return t.isEmpty() ? QStringLiteral("Unexpected error") : t;
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}

void ReportException(std::exception_ptr e) noexcept {
    try {
        const QString text = ExceptionText(e);
        if (!text.isEmpty()) Prompt::current().error(text);
    } catch (...) {
        // The box itself failed (out of memory, a dead display): the log is all that is left.
        std::fputs("Invoice: an error could not be shown\n", stderr);
    }
}

bool GuardCall(const std::function<void()>& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
}
