/*
 * Turns exceptions from a field write into false, swallowing EAbort first so that only other
 * errors reach the prompt.
 */
#include "controls/ui/uTryModify.h"
#include "core/Prompt.h"
#include "core/uGuard.h"

bool TryModify(TFieldDataLink* link, const QVariant& v) {
    try {
        return link->Modify(v);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Prompt::current().error(QString::fromUtf8(e.what()));
    }
    return false;
}
