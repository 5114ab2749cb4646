#include "core/ui/uSQLWorkSheet.h"
#include "core/ui/uDialogs.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include <QAbstractTableModel>
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

// The rows of the last query, shown and browsed but never written back.
class TSqlRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The swap has to sit between the two reset calls, because row and column counts may both
    // change. The reset also drops the view's current cell, which is why ShowRows selects a row
    // again afterwards.
    void setRows(TSqlRows rows) {
        beginResetModel();
        FRows = std::move(rows);
        endResetModel();
    }
    // A table's cells have no children, so a valid parent gets 0 here and in columnCount.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FRows.Rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FRows.Columns.size());
    }
    QVariant data(const QModelIndex& ix, int role) const override {
        if (!ix.isValid()) return {};
        // value() yields an empty variant when the index is out of range, so a row with fewer
        // cells than there are columns shows blanks.
        const QVariant v = FRows.Rows.value(ix.row()).value(ix.column());
        if (role == Qt::TextAlignmentRole) {
            // Numbers on the right, as in every list of the program.
            switch (v.typeId()) {
            case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Double: case QMetaType::Short:
            case QMetaType::UInt: case QMetaType::ULongLong:
                return int(Qt::AlignRight | Qt::AlignVCenter);
            default: return {};
            }
        }
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        return v;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal) return FRows.Columns.value(section);
        // Rows are numbered from 1 for the reader: section 0 shows as 1.
        return section + 1;
    }
    Qt::ItemFlags flags(const QModelIndex& ix) const override {
        // Without the editable flag the model itself refuses editing, whatever triggers the view
        // has.
        return ix.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    TSqlRows FRows;
};

namespace {
const QString kFilter = QStringLiteral("SQL Statement Files (*.SQL);;Text Files (*.TXT)");

// Returns the first local, existing, regular file of a drop, or an empty string. Folders and web
// addresses are passed over, so dropping a folder and two files opens just the first of the files.
QString droppedFile(const QMimeData* m) {
    if (!m || !m->hasUrls()) return {};
    for (const QUrl& u : m->urls())
        if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) return u.toLocalFile();
    return {};
}
}  // namespace

TfmSQLWorkSheet::TfmSQLWorkSheet(TdmMain& dm, QWidget* parent) : QMainWindow(parent), FDm(dm) {
    setObjectName(QStringLiteral("fmSQLWorkSheet"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("SQL - WorkSheet"));
    setAcceptDrops(true);
    // Argument 0 is the program itself; value(1) is empty when the program was started without
    // arguments. showEvent uses the path later.
    FArgFile = QCoreApplication::arguments().value(1);

    SynEdit1 = new QPlainTextEdit(this);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    SynEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    // The hint makes Qt fall back to a fixed-pitch font where no family of this name is installed.
    mono.setStyleHint(QFont::TypeWriter);
    SynEdit1->setFont(mono);
    // Files dropped on the editor open; text dropped on it is still inserted.
    SynEdit1->viewport()->installEventFilter(this);

    pcResult = new QTabWidget(this);
    tsGrids = new QWidget;
    tsMessages = new QWidget;
    pcResult->addTab(tsGrids, QStringLiteral("Grids"));
    pcResult->addTab(tsMessages, QStringLiteral("Messages"));
    // The model outlives each result: a new query refills it through setRows, so the view stays
    // connected to the same object.
    FModel = new TSqlRowsModel(this);
    DBGrid1 = new QTableView(tsGrids);
    DBGrid1->setModel(FModel);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBNavigator1 = new QToolBar(tsGrids);
    NavFirst = DBNavigator1->addAction(QStringLiteral("|<"));
    NavPrior = DBNavigator1->addAction(QStringLiteral("<"));
    NavNext = DBNavigator1->addAction(QStringLiteral(">"));
    NavLast = DBNavigator1->addAction(QStringLiteral(">|"));
    auto* gl = new QVBoxLayout(tsGrids);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(DBNavigator1);
    gl->addWidget(DBGrid1);
    mmMessages = new QPlainTextEdit(tsMessages);
    mmMessages->setReadOnly(true);
    mmMessages->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* ml = new QVBoxLayout(tsMessages);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(mmMessages);

    auto* central = new QWidget(this);
    auto* split = new QVBoxLayout(central);
    // The editor and the results share the height 3 to 2.
    split->addWidget(SynEdit1, 3);
    split->addWidget(pcResult, 2);
    setCentralWidget(central);

    // Panel 0 shows the cursor position, panel 1 the Modified mark and panel 2 the text set by
    // Status. The last one is wider and takes the spare width.
    for (int i = 0; i < 3; ++i) {
        sbPanels[i] = new QLabel(this);
        sbPanels[i]->setMinimumWidth(i == 2 ? 300 : 120);
        statusBar()->addWidget(sbPanels[i], i == 2 ? 1 : 0);
    }

    QMenu* mFile = menuBar()->addMenu(QStringLiteral("&File"));
    FileNew = mFile->addAction(QStringLiteral("&New"));
    FileOpen = mFile->addAction(QStringLiteral("&Open..."));
    FileSave = mFile->addAction(QStringLiteral("&Save"));
    FileSaveAs = mFile->addAction(QStringLiteral("Save &As..."));
    FilePrint = mFile->addAction(QStringLiteral("&Print"));
    mFile->addSeparator();
    FileExit = mFile->addAction(QStringLiteral("E&xit"));
    QMenu* mEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    EditUndo = mEdit->addAction(QStringLiteral("&Undo"));
    EditCut = mEdit->addAction(QStringLiteral("Cu&t"));
    EditCopy = mEdit->addAction(QStringLiteral("&Copy"));
    EditPaste = mEdit->addAction(QStringLiteral("&Paste"));
    QMenu* mAction = menuBar()->addMenu(QStringLiteral("Action"));
    ExecSQL = mAction->addAction(QStringLiteral("Execute SQL Statement ( For &ReadOnly ) F6"));
    // The tool bar uses the icon text, so its button leaves out the key that the menu caption
    // names.
    ExecSQL->setIconText(QStringLiteral("Execute SQL Statement ( For ReadOnly )"));
    // The keys run the statements from the editor; the entry's caption names F6 itself.
    for (Qt::Key k : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F9})
        connect(new QShortcut(QKeySequence(k), SynEdit1, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated, this,
                Guarded(this, &TfmSQLWorkSheet::Execute));
    FileNew->setShortcut(QKeySequence::New);
    FileOpen->setShortcut(QKeySequence::Open);
    FileSave->setShortcut(QKeySequence::Save);
    EditUndo->setShortcut(QKeySequence::Undo);
    EditCut->setShortcut(QKeySequence::Cut);
    EditCopy->setShortcut(QKeySequence::Copy);
    EditPaste->setShortcut(QKeySequence::Paste);
    // The editor handles its own editing keys; the menu's shortcuts would clash with them.
    for (QAction* a : {EditUndo, EditCut, EditCopy, EditPaste}) a->setShortcutContext(Qt::WidgetShortcut);

    // Theme icons where the desktop has them, the style's own otherwise; a button without either shows its text.
    auto icon = [this](QAction* a, const char* theme, QStyle::StandardPixmap fallback) {
        // SP_CustomBase stands for "no fallback" here: it yields an empty icon instead of asking
        // the style for one.
        a->setIcon(QIcon::fromTheme(QLatin1String(theme), fallback == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(fallback)));
    };
    icon(FileOpen, "document-open", QStyle::SP_DialogOpenButton);
    icon(FileSave, "document-save", QStyle::SP_DialogSaveButton);
    icon(FilePrint, "document-print", QStyle::SP_CustomBase);
    icon(EditUndo, "edit-undo", QStyle::SP_ArrowBack);
    icon(EditCut, "edit-cut", QStyle::SP_CustomBase);
    icon(EditCopy, "edit-copy", QStyle::SP_CustomBase);
    icon(EditPaste, "edit-paste", QStyle::SP_CustomBase);
    icon(ExecSQL, "system-run", QStyle::SP_MediaPlay);
    icon(NavFirst, "go-first", QStyle::SP_MediaSkipBackward);
    icon(NavPrior, "go-previous", QStyle::SP_MediaSeekBackward);
    icon(NavNext, "go-next", QStyle::SP_MediaSeekForward);
    icon(NavLast, "go-last", QStyle::SP_MediaSkipForward);

    ToolBar1 = addToolBar(QStringLiteral("Tools"));
    for (QAction* a : {FileOpen, FileSave, FilePrint, EditUndo, EditCut, EditCopy, EditPaste, ExecSQL})
        ToolBar1->addAction(a);

    connect(FileNew, &QAction::triggered, this, Guarded(this, &TfmSQLWorkSheet::New));
    connect(FileOpen, &QAction::triggered, this, Guarded(this, &TfmSQLWorkSheet::Open));
    connect(FileSave, &QAction::triggered, this, Guarded([this] { Save(); }));
    connect(FileSaveAs, &QAction::triggered, this, Guarded([this] { SaveAs(); }));
    connect(FilePrint, &QAction::triggered, this, Guarded(this, &TfmSQLWorkSheet::Print));
    // Goes through closeEvent, so leaving by the menu asks about unsaved text just as the window's
    // own close button does.
    connect(FileExit, &QAction::triggered, this, Guarded([this] { close(); }));
    connect(EditUndo, &QAction::triggered, this, Guarded([this] { SynEdit1->undo(); }));
    connect(EditCut, &QAction::triggered, this, Guarded([this] { SynEdit1->cut(); }));
    connect(EditCopy, &QAction::triggered, this, Guarded([this] { SynEdit1->copy(); }));
    connect(EditPaste, &QAction::triggered, this, Guarded([this] { SynEdit1->paste(); }));
    connect(ExecSQL, &QAction::triggered, this, Guarded(this, &TfmSQLWorkSheet::Execute));
    connect(NavFirst, &QAction::triggered, this, Guarded([this] { moveRow(0); }));
    // With no current cell row() is -1, so this asks for -2 and moveRow brings it back to 0.
    connect(NavPrior, &QAction::triggered, this, Guarded([this] { moveRow(DBGrid1->currentIndex().row() - 1); }));
    connect(NavNext, &QAction::triggered, this, Guarded([this] { moveRow(DBGrid1->currentIndex().row() + 1); }));
    connect(NavLast, &QAction::triggered, this, Guarded([this] { moveRow(FModel->rowCount() - 1); }));

    // The signals below report changes only, so the state of an empty editor without a selection
    // has to be set by hand.
    EditUndo->setEnabled(false);
    EditCut->setEnabled(false);
    EditCopy->setEnabled(false);
    connect(SynEdit1, &QPlainTextEdit::undoAvailable, this, Guarded([this](bool on) { EditUndo->setEnabled(on); }));
    connect(SynEdit1, &QPlainTextEdit::copyAvailable, this, Guarded([this](bool on) {
        EditCopy->setEnabled(on);
        // Copying works in a read-only text, cutting does not.
        EditCut->setEnabled(on && !SynEdit1->isReadOnly());
    }));
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, Guarded([this] { updatePaste(); }));
    // The mark follows the document's own flag, so every setModified(false) after a load or save
    // clears it without further code.
    connect(SynEdit1->document(), &QTextDocument::modificationChanged, this,
            Guarded([this](bool on) { sbPanels[1]->setText(on ? QStringLiteral("Modified") : QString()); }));
    // The status text belongs to the text as it was run; the first edit makes it out of date.
    connect(SynEdit1, &QPlainTextEdit::textChanged, this, Guarded([this] { sbPanels[2]->clear(); }));
    connect(SynEdit1, &QPlainTextEdit::cursorPositionChanged, this, Guarded([this] { updateCursor(); }));

    // None of the signals has fired yet, so the title, cursor panel and paste state get their
    // first values here.
    updateTitle();
    updateCursor();
    updatePaste();
    resize(900, 640);
}

TfmSQLWorkSheet::~TfmSQLWorkSheet() = default;

bool TfmSQLWorkSheet::Modified() const { return SynEdit1->document()->isModified(); }

void TfmSQLWorkSheet::updateTitle() { setWindowTitle(SqlWorkSheetTitle(FFileName)); }

// Qt counts blocks and positions from 0, the panel from 1: four characters into the third line
// gives 2 and 4, shown as 3 and 5. Lines are not wrapped, so a block is one visible line.
void TfmSQLWorkSheet::updateCursor() {
    const QTextCursor c = SynEdit1->textCursor();
    sbPanels[0]->setText(SqlWorkSheetCursorText(c.blockNumber() + 1, c.positionInBlock() + 1));
}

// Depends on both the clipboard and the read-only state. Only the clipboard sends a signal for it,
// so code that calls setReadOnly must call this too.
void TfmSQLWorkSheet::updatePaste() { EditPaste->setEnabled(!SynEdit1->isReadOnly() && SynEdit1->canPaste()); }

void TfmSQLWorkSheet::moveRow(int to) {
    // An empty result has no row to go to, and the clamp below would get an upper bound of -1,
    // under its lower bound, which std::clamp does not allow.
    if (FModel->rowCount() == 0) return;
    to = std::clamp(to, 0, FModel->rowCount() - 1);
    // Keeps the current column while moving between rows; without a current cell column() is -1
    // and becomes 0. With 10 rows, "next" on row 9 asks for 10 and stays on 9.
    DBGrid1->setCurrentIndex(FModel->index(to, std::max(0, DBGrid1->currentIndex().column())));
}

// True means the caller may replace or leave the text. Answering Yes returns the result of Save,
// so backing out of the Save As dialog also counts as staying.
bool TfmSQLWorkSheet::SaveQuestion() {
    if (!Modified()) return true;
    const QString name = FFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(FFileName).fileName();
    switch (Prompt::current().confirmCancel(QStringLiteral("Save changes to %1?").arg(name))) {
    case Prompt::Answer::Yes: return Save();
    case Prompt::Answer::No: return true;
    case Prompt::Answer::Cancel: return false;
    }
    return false;
}

void TfmSQLWorkSheet::New() {
    // Unsaved text is never dropped without asking.
    if (!SaveQuestion()) return;
    SynEdit1->setReadOnly(false);
    SynEdit1->clear();
    SynEdit1->document()->setModified(false);
    // With no name the next Save turns into Save As, and the title and save question treat the
    // text as untitled.
    FFileName.clear();
    updateTitle();
    updatePaste();
}

// Replaces the text without asking, so callers go through SaveQuestion first. The file is opened
// before the editor is touched: when that fails, DbError is thrown and the old text, name and
// read-only state remain.
void TfmSQLWorkSheet::LoadFile(const QString& path, bool readOnly) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    const QString text = QString::fromUtf8(f.readAll());
    SynEdit1->setReadOnly(false);
    SynEdit1->setPlainText(text);
    SynEdit1->document()->setModified(false);
    SynEdit1->setReadOnly(readOnly);
    // An absolute path keeps a later Save on the same file even if the working directory changes.
    FFileName = QFileInfo(path).absoluteFilePath();
    updateTitle();
    updatePaste();
}

void TfmSQLWorkSheet::Open() {
    if (!SaveQuestion()) return;
    // Stays empty when the dialog is cancelled, and the current text is then left alone.
    std::optional<TOpenChoice> choice;
    if (OpenDialogHook) {
        choice = OpenDialogHook();
    } else {
        // Qt's own dialog, so it can carry the read-only option.
        QFileDialog dlg(this, QStringLiteral("Open"), GetExePath(), kFilter);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::ExistingFile);
        auto* ro = new QCheckBox(QStringLiteral("Open as read-only"), &dlg);
        // Adds the box in the first free row, across all columns: a grid of 4 rows gets it in row
        // 4. This needs Qt's own dialog, as a native one has no such layout.
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) grid->addWidget(ro, grid->rowCount(), 0, 1, -1);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            choice = TOpenChoice{dlg.selectedFiles().first(), ro->isChecked()};
    }
    if (!choice || choice->Path.isEmpty()) return;
    LoadFile(choice->Path, choice->ReadOnly);
}

// QSaveFile writes to a temporary file and replaces the target only in commit, so a failed save
// leaves the previous file whole. An error during write also makes commit fail, so checking commit
// covers both.
void TfmSQLWorkSheet::writeFile(const QString& path) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw DbError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    f.write(SynEdit1->toPlainText().toUtf8());
    if (!f.commit()) throw DbError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    // Cleared only after the commit; when saving throws, the text still counts as modified and the
    // next SaveQuestion asks again.
    SynEdit1->document()->setModified(false);
}

bool TfmSQLWorkSheet::Save() {
    if (FFileName.isEmpty()) return SaveAs();
    writeFile(FFileName);
    return true;
}

bool TfmSQLWorkSheet::SaveAs() {
    const QString start = FFileName.isEmpty() ? GetExePath() : FFileName;
    // The overwrite question is the worksheet's own.
    const QString path = Dialogs::current().saveFile(this, QStringLiteral("Save As"), start, kFilter, nullptr, false);
    if (path.isEmpty()) return false;
    if (QFileInfo::exists(path) &&
        Prompt::current().confirmCancel(QStringLiteral("OK to overwrite %1").arg(QFileInfo(path).fileName())) !=
            Prompt::Answer::Yes)
        return false;
    writeFile(path);
    FFileName = QFileInfo(path).absoluteFilePath();
    updateTitle();
    return true;
}

void TfmSQLWorkSheet::Print() {
    QPrinter printer;
    if (!Dialogs::current().print(this, printer)) return;
    printer.setDocName(FFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(FFileName).fileName());
    SynEdit1->document()->print(&printer);
}

void TfmSQLWorkSheet::Execute() {
    // The worksheet is the administrator's; after "Change User" it no longer runs anything.
    if (FDm.Curr_User_ID != 0) {
        // Hiding skips closeEvent and its save question; the text remains in the hidden window.
        hide();
        return;
    }
    RunSqlScript(FDm.SQLConn_Main(), SynEdit1->toPlainText(), *this);
}

// Comes to the front first, so that the user sees which text the question is about. False means
// the user wants to stay.
bool TfmSQLWorkSheet::ConfirmLeave() {
    raise();
    return SaveQuestion();
}

void TfmSQLWorkSheet::DropFile(const QString& path) {
    if (path.isEmpty() || !SaveQuestion()) return;
    LoadFile(path, false);
}

void TfmSQLWorkSheet::Log(const QString& line) { mmMessages->appendPlainText(line); }

// The rows replace those of the previous query. Moving to row 0 gives the navigator a starting
// point after the model reset; with no rows it does nothing, and the empty grid is still brought
// forward.
void TfmSQLWorkSheet::ShowRows(TSqlRows rows) {
    FModel->setRows(std::move(rows));
    moveRow(0);
    pcResult->setCurrentWidget(tsGrids);
}

void TfmSQLWorkSheet::ShowMessages() { pcResult->setCurrentWidget(tsMessages); }

void TfmSQLWorkSheet::Status(const QString& text) { sbPanels[2]->setText(text); }

// ok starts as false and is set only when SaveQuestion returns, so a save that fails half-way
// never counts as leave to close.
void TfmSQLWorkSheet::closeEvent(QCloseEvent* e) {
    bool ok = false;
    GuardCall([&] { ok = SaveQuestion(); });
    if (ok) e->accept();
    else e->ignore();
}

void TfmSQLWorkSheet::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Restoring a minimised window is no new showing: the text and its undo history stay.
    if (e->spontaneous() || FArgFile.isEmpty() || !QFileInfo(FArgFile).isFile()) return;
    // Runs at each real showing, also after the sheet was closed and opened again: the file from
    // the command line is then loaded anew, once SaveQuestion allows it.
    GuardCall([this] {
        if (SaveQuestion()) LoadFile(FArgFile, false);
    });
}

void TfmSQLWorkSheet::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers the drop only if the entering drag was accepted. Drags without a usable file are
    // left unaccepted.
    if (!droppedFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

// Serves drops on the window outside the editor; those on the editor reach eventFilter first.
void TfmSQLWorkSheet::dropEvent(QDropEvent* e) {
    const QString path = droppedFile(e->mimeData());
    if (path.isEmpty()) return;
    e->acceptProposedAction();
    // The save question and the loading can throw DbError, and Qt does not support exceptions that
    // leave an event handler.
    GuardCall([&] { DropFile(path); });
}

bool TfmSQLWorkSheet::eventFilter(QObject* o, QEvent* e) {
    if (o == SynEdit1->viewport()) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast fits both types.
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (!droppedFile(d->mimeData()).isEmpty()) {
                d->acceptProposedAction();
                // Returning true keeps the event from the editor, which would otherwise judge the
                // drag by its own rules or insert the file's address as text.
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(e);
            const QString path = droppedFile(d->mimeData());
            if (!path.isEmpty()) {
                d->acceptProposedAction();
                GuardCall([&] { DropFile(path); });
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(o, e);
}

// dm and parent count only when the sheet is created; later calls return the existing one. The
// QPointer turns null if the parent deletes the sheet, and the next call then builds a new one.
TfmSQLWorkSheet* ShowSqlWorkSheet(TdmMain& dm, QWidget* parent) {
    // One worksheet for the program: closing only hides it, so its text and log stay.
    static QPointer<TfmSQLWorkSheet> sheet;
    if (!sheet) sheet = new TfmSQLWorkSheet(dm, parent);
    if (sheet->isVisible()) {
        sheet->raise();
        sheet->activateWindow();
    } else {
        // Showing a hidden sheet triggers showEvent, which may load the command-line file; the
        // branch above only raises the window and leaves its text alone.
        sheet->showMaximized();
    }
    return sheet;
}
