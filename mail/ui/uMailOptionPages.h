#pragma once
// The mail pages the options commands ask for beside the options window's own five: the mail
// settings (98), the assistant rules (99) and the mail filters (100).
class QWidget;
class TdmMain;

namespace MailOptionPage {
constexpr int Settings = 98, Assistant = 99, Filters = 100;
}

// Shows the page modally; false when page is not one of them.
bool ShowMailOptionPage(TdmMain& dm, int page, QWidget* parent);
