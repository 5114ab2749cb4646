#pragma once
#include <QProcessEnvironment>
// Test support: a private copy of the shipped databases per test, and a scripted prompt that
// records every box and gives prepared answers.
#include "core/Prompt.h"
#include "tests/common/QtPrinters.h"
#include "core/uDmMain.h"
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

struct PromptRecord {
    QString kind;  // "error", "warning", "information", "confirm", "confirmCancel", "input"
    QString text;
};

class ScriptedPrompt : public Prompt {
public:
    ScriptedPrompt() { Prompt::install(this); }
    ~ScriptedPrompt() override { Prompt::install(nullptr); }
    std::vector<PromptRecord> records;
    std::deque<bool> confirmAnswers;         // default when empty: false
    std::deque<Answer> cancelAnswers;        // default: Cancel
    std::deque<std::optional<QString>> inputAnswers;  // default: nullopt
    std::vector<QString> inputDefaults;               // the text each input box was opened with

    void error(const QString& t) override { records.push_back({"error", t}); }
    void warning(const QString& t) override { records.push_back({"warning", t}); }
    void information(const QString& t) override { records.push_back({"information", t}); }
    bool confirm(const QString& t) override;
    Answer confirmCancel(const QString& t) override;
    std::optional<QString> input(const QString& caption, const QString& label, const QString& def,
                                 bool masked) override;
    QStringList texts() const;
    QString last() const { return records.empty() ? QString() : records.back().text; }
    void clear() { records.clear(); }
};

// Copies the pristine shipped main.fdb, patch.fdb and OM.txt into dir, writable by their owner
// (throws when one cannot be copied). Benchmarks use it too.
void CopyShippedFiles(const QString& dir);

// A folder holding copies of main.fdb, patch.fdb and OM.txt; the program folder points at it,
// so the test's UserData (grid layouts, settings, attachments) is its own as well.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    QString path() const;  // with trailing separator
    QString file(const QString& name) const { return path() + name; }
    void writeOm(const QString& text) const;

private:
    QTemporaryDir FDir;
    QString FPreviousExePath;  // a folder made inside another test's folder gives it back
};

// A connected data module on a private database copy, logged in as the administrator.
class TestDb {
public:
    TestDb();
    ~TestDb();
    TestFolder folder;
    std::unique_ptr<TdmMain> dm;
    QSqlDatabase db() const { return dm->SQLConn_Main(); }
    // Runs one statement (throws DbError on failure).
    void exec(const QString& sql, const QVariantList& binds = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) const;
    // The first column of the first row as a number: COUNT(*), MAX(ID), ...
    int count(const QString& sql, const QVariantList& binds = {}) const { return scalar(sql, binds).toInt(); }
    int rows(const QString& table) const { return count(QStringLiteral("SELECT COUNT(*) FROM ") + table); }
    // The current value of TABLE_ID_GEN, without moving it.
    qint64 generator(const QString& table) const;
    // Opens a second, independent connection to the same database (another workstation).
    QSqlDatabase secondConnection(const QString& name) const;
    // A fresh data module on the same copy, e.g. after invoice-cli had it to itself.
    void reconnect();
    // Benches: with INVOICE_BENCH_ASYNC=1 the copy runs without forced writes, to see the
    // program's own share beside the synchronous page writes of every commit. Throws on failure.
    void asyncWritesIfAsked();
};

// Empties the copy's patch database of the upgrade batches it ships with, for tests that bring
// batches of their own.
void ClearShippedBatches(const TestDb& t);

// invoice-cli run with args; code -1 when it did not finish within timeoutMs.
struct CliRun {
    int code;
    QString out, err;
};
CliRun RunInvoiceCli(const QStringList& args, int timeoutMs = 300000);
// invoice-cli on a terminal of its own (a pseudo-terminal), with env added to the environment:
// each answer is typed once the output since the last one ends in ": ". out holds all the
// terminal showed (what was echoed included); err stays empty.
CliRun RunInvoiceCliOnTerminal(const QStringList& args, const QStringList& answers,
                               const QProcessEnvironment& env = QProcessEnvironment(), int timeoutMs = 120000);
