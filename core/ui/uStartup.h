#pragma once
class QWidget;
class TdmMain;

// Registers the program's icons and pictures (the widgets library is static).
void InitInvoiceResources();
// Shows the login dialog; true once a user logged in. False at once without a main connection.
bool LoginOk(TdmMain& dm, QWidget* parent = nullptr);
class TfmMain;
// Connects the main window to the record windows, quick add and export.
void InstallProgramHooks(TfmMain& fmMain);
// Connections, login, windows and the event loop on an existing application; the exit code.
int RunSession(TdmMain& dm);
// Runs the program: data module, login, windows, event loop. Returns the exit code.
int RunInvoice(int argc, char** argv);
