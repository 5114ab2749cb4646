#pragma once
// The SQL worksheet: an editor whose statements run on the main database, with the rows of the
// last query in a grid and a log of every run.
#include "core/uPendingEdits.h"
#include "core/uSQLWorkSheet.h"
#include <QMainWindow>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QTabWidget;
class QTableView;
class QToolBar;
class TdmMain;
class TSqlRowsModel;

class TfmSQLWorkSheet : public QMainWindow, public ISqlWorkSheetSink, public IPendingEdits {
public:
    explicit TfmSQLWorkSheet(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmSQLWorkSheet() override;

    QPlainTextEdit* SynEdit1;
    QTabWidget* pcResult;
    QWidget *tsGrids, *tsMessages;
    QTableView* DBGrid1;
    QToolBar* DBNavigator1;
    QPlainTextEdit* mmMessages;
    QLabel* sbPanels[3];
    QToolBar* ToolBar1;
    QAction *FileNew, *FileOpen, *FileSave, *FileSaveAs, *FilePrint, *FileExit;
    QAction *EditUndo, *EditCut, *EditCopy, *EditPaste;
    QAction* ExecSQL;
    QAction *NavFirst, *NavPrior, *NavNext, *NavLast;

    // The file dialogs and the print dialog; tests answer them instead.
    struct TOpenChoice {
        QString Path;
        bool ReadOnly = false;
    };
    std::function<std::optional<TOpenChoice>()> OpenDialogHook;
    // The file named by the program's first argument, loaded each time the window is shown.
    QString FArgFile;

    QString FileName() const { return FFileName; }
    bool Modified() const;
    void New();
    void Open();
    bool Save();
    bool SaveAs();
    void Print();
    void Execute();
    // A file dropped on the window: opened after the save question.
    void DropFile(const QString& path);
    // Loads path into the editor; readOnly keeps the editor from changes.
    void LoadFile(const QString& path, bool readOnly);
    // The save question; false when the user cancelled (the action stops).
    bool SaveQuestion();

    // IPendingEdits: the main window asks before it ends the program or changes the user.
    bool HasPendingEdits() const override { return Modified(); }
    bool ConfirmLeave() override;

    // ISqlWorkSheetSink
    void Log(const QString& line) override;
    void ShowRows(TSqlRows rows) override;
    void ShowMessages() override;
    void Status(const QString& text) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void writeFile(const QString& path);
    void updateTitle();
    void updateCursor();
    void updatePaste();
    void moveRow(int to);
    TdmMain& FDm;
    QString FFileName;
    TSqlRowsModel* FModel;
};

// The program's one worksheet, created on first use and shown maximised.
TfmSQLWorkSheet* ShowSqlWorkSheet(TdmMain& dm, QWidget* parent);
