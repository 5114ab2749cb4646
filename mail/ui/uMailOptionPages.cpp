/*
 * Maps a page number to its mail dialog and runs it modally on the stack, so the call returns
 * after the user closes it; an unknown number opens nothing and returns false.
 */
#include "mail/ui/uMailOptionPages.h"
#include "mail/ui/uMailFilterEdit.h"
#include "mail/ui/uMailRuleEdit.h"
#include "mail/ui/uMailSettingsPage.h"

bool ShowMailOptionPage(TdmMain& dm, int page, QWidget* parent) {
    switch (page) {
    case MailOptionPage::Filters: {
        TfmMailFilters fm(dm, parent);
        fm.exec();
        return true;
    }
    case MailOptionPage::Settings: {
        TfmMailSettings fm(dm, parent);
        fm.exec();
        return true;
    }
    case MailOptionPage::Assistant: {
        TfmMailRules fm(dm, parent);
        fm.exec();
        return true;
    }
    default: return false;
    }
}
