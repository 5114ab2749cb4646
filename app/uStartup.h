#pragma once
// The program's start-up composition: the one place that knows every window.
class TdmMain;
class TfmMain;

// Connects the main window to the record windows, quick add and export.
void InstallProgramHooks(TfmMain& fmMain);
// The options window and the data dictionary.
void InstallAdminWindows(TfmMain& fmMain, TdmMain& dm);
// Every hook and window of the program on a main window made after the login (the session
// and the help pictures build the same windows).
void CreateProgramWindows(TfmMain& fmMain, TdmMain& dm);
// Connections, login, windows and the event loop on an existing application; the exit code.
int RunSession(TdmMain& dm);
// Runs the program: data module, login, windows, event loop. Returns the exit code.
int RunInvoice(int argc, char** argv);
