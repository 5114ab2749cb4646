#pragma once
// Shared pieces of the headless program's commands.
#include <QStringList>

class TdmMain;

// Value of "--name value" in args, or def.
QString CliOption(const QStringList& args, const QString& name, const QString& def = {});
bool CliFlag(const QStringList& args, const QString& name);
// Applies --dir, connects both databases as the desktop program does; on failure prints the
// failure text to stderr and returns false.
bool CliConnect(TdmMain& dm, const QStringList& args);
// The login of the run from --user CODE (the administrator when none is named) into dm's
// Curr_User_ID and Curr_User_Name; prints the refusal and returns false for an unknown code.
bool CliUser(TdmMain& dm, const QStringList& args);

int CmdCheck(const QStringList& args);
int CheckUdf(TdmMain& dm, bool fix);
int CmdRecompute(const QStringList& args);
int CmdDemoData(const QStringList& args);
int CmdPrint(const QStringList& args);
int CmdEInvoice(const QStringList& args);
int CmdReport(const QStringList& args);
int CmdPatch(const QStringList& args);
int CmdSetPassword(const QStringList& args);
int CmdGrant(const QStringList& args);
int CmdMail(const QStringList& args);
int CmdMailSend(const QStringList& args);
int CmdMailAssistant(const QStringList& args);
int CmdRemind(const QStringList& args);
