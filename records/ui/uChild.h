#pragma once
// TfmChild: the one record window every table is browsed and edited through. A descendant
// configures it (Configure with a TChildConfig), puts its captioned controls on the pages and
// calls InitControls(); the rules live in TChildCore, this class wires widgets to them.
#include "core/uPendingEdits.h"
#include "core/uSubscribers.h"
#include "records/uChildCore.h"
#include "records/ui/uDbGrid.h"
#include <QHash>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <map>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QGroupBox;
class QHBoxLayout;
class TDataSource;
class TPnDbEdit;
class TfmChild;

// Seams for the parts that extend every record form (filters, flags, export, field designer,
// print and mail entries). Each takes any number of subscribers, called in registration order;
// a subscriber names the window kinds it serves (TfmChild::Kind(), empty: all).
struct TChildFormHooks {
    TSubscribers<void(TfmChild&)> FilterLoad;                  // saved searches, once per column set
    TSubscribers<void(TfmChild&)> BuildFilterPanel;            // fills pnFilter on first use
    TSubscribers<void(TfmChild&, int tag)> QuickFilter;        // 500 None ... 503 This Month
    // The SYS_TABLEFLAG_ID column: the first subscriber that paints the cell wins.
    TSubscribers<bool(TfmChild&, QPainter*, const QStyleOptionViewItem&, const QModelIndex&, const TField&)>
        DrawFlagCell;
    TSubscribers<void(TfmChild&)> ExportToExcel;               // "Export to Excel", hidden without one
    // A print-template entry was chosen: print the documents (comma-separated IDs) with it.
    TSubscribers<void(TfmChild&, qint64 templateId, const QString& ids)> PrintTemplate;
    // A print menu opened on the list's selected rows: the documents (of a template's document
    // type) a print would take, for the templates window's own preview.
    TSubscribers<void(TfmChild&, int docType, const QString& ids)> DocumentsChosen;
    // The designer: the table changed when any subscriber changed it.
    TSubscribers<bool(TfmChild&)> DesignFields;
    TSubscribers<void(TfmChild&, bool reCreateControls)> SetUdfTabSheets;
    TSubscribers<void(TfmChild&)> ClearUdfCtrls;
    // The entries of a window's menus, by menu id: each subscriber adds its own entries.
    using TMenuSubscribers = TSubscribers<void(TfmChild&, QMenu* menu)>;
    TMenuSubscribers& Menu(const QString& menuId) { return FMenus.try_emplace(menuId).first->second; }

private:
    std::map<QString, TMenuSubscribers> FMenus;
};
TChildFormHooks& ChildFormHooks();

// The menu ids of every record window: the grid's pop-up menu (print and mail entries) and its
// "Set Flag" sub-menu.
inline const QString GridMenuId = QStringLiteral("PopupDbGrid");
inline const QString FlagMenuId = QStringLiteral("mnuSetFlag");

// What a record window states about itself, handed to TfmChild::Configure first thing in its
// constructor. The defaults are what most windows share: a foldered list above the pages.
// Every member has a default, so a window names only the ones it sets.
struct TChildConfig {
    QString Name{};     // object name, also the key of the saved grid layouts
    QString Caption{};  // window title
    int Mode = 3;       // see SetChildMode
    QString Table{};
    QString NameField{};
    QString SelectList = QStringLiteral("*");
    QString FilterField{};
    bool TreeShow = true;
    QString TreeCountField{};
    bool TreeShowCount = true;
    bool TreeSelectTwice = false;
    bool RootSelectsFirstFolder = false;  // selecting the root selects its first folder
    QString SubTable{};  // the detail lines, if any
    QString SubNameField{};
    QString SubSelectList = QStringLiteral("*");
    QString SubLinkField{};
    QString SubLineField = QStringLiteral("LINE");
    QStringList QuickFilters{};  // the captions of "Today", "This Week" and "This Month"
    QStringList PageCaptions{};  // of pgTs0, pgTs1, pgTs2 in order; an empty one keeps the page's own
};

// For the main window's first bring-up seam: loads the tree of a record form (opening its first
// folder) and builds its pages; false for any other window.
bool ChildFormFirstBringUp(QWidget* form);

class TfmChild : public QWidget, public TChildCore, public IPendingEdits {
    Q_OBJECT
public:
    explicit TfmChild(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmChild() override;

    // --- Configuration (widgets) ---
    TPnDbEdit* FDefPnCtrlAftInsert = nullptr;
    TPnDbEdit* FSubLinePnCtrl = nullptr;
    QTabWidget* FSubPgCtrl = nullptr;
    TDBGrid* FSubDbGrid = nullptr;
    QPoint StartingPoint;
    bool MouseDownOnTitle = false;
    // The folder picker of "Move to Folder" (tests replace it).
    TFolderPicker FFolderPicker;

    void FormCreate();
    // The window's table, detail, tree and captions in one go (see TChildConfig).
    void Configure(const TChildConfig& config);
    void SetChildMode(int cMode);
    void DisableLeftPanel();
    void DisableRightBottonPanel();
    void DisableLeftTopButtons(bool btnAutoAdjVisible);
    void SubPgCtrlSetAlighClient();
    void SetRightPanelAlighTop();
    void SetRightPanelAlighBottom();
    void SetForNoTreeView();
    // After the descendant placed its controls: gives the datasets their statements (so the
    // controls find their table) and loads every captioned control from the field metadata.
    void InitControls();
    // First bring-up by the main window: the tree (which opens the first folder) and the pages.
    void FirstBringUp();
    // A page that shows something else than its box of controls hides the box with its scroller.
    void HidePageBox(QGroupBox* box);
    // The withheld delete right hides "Delete"; the delete checks it as well.
    Q_INVOKABLE void SetDeleteRight(bool allowed);
    // A button of the tool bar is shown or hidden through its action: the bar shows a hidden
    // widget again at its next layout.
    void SetToolButtonVisible(QToolButton* button, bool visible);
    QString FormName() const;
    // The window kind the hooks serve: its table, set once by each window's constructor and
    // the key print and mail templates are kept under.
    const QString& Kind() const { return FTableName; }
    // Clears the menu and lets the subscribers of the menu id fill it for this window.
    void FillMenu(const QString& menuId, QMenu* menu);

    // --- Print templates ---
    // A sub-menu of the templates of docType under parent, rebuilt when marked and given the
    // selected rows' IDs whenever parent opens. prepareGrid: parent is not the grid's own pop-up,
    // so it selects the current row and enables its entries first.
    QMenu* AddTemplateMenu(QMenu* parent, const QString& caption, int docType, bool prepareGrid);
    // kind 1: print templates of docType (all with docType < 1); built once until marked.
    void CreateTemplateMenu(int kind, QMenu* menu, int docType);
    void DoTemplateItemClick(qint64 templateId);
    // After a template is copied, renamed or deleted: every template menu is built again.
    static void MarkTemplateMenusForRebuild();
    QString OrderInStr;  // the selected rows' IDs, set as a print menu opens
    bool HasPendingEdits() const override;
    bool ConfirmLeave() override;

    // --- Widgets ---
    QLabel* lbChildName;
    QToolBar* ToolBar2;
    QToolButton *btnNew, *btnSave, *btnCancel, *btnDel, *btnFilter, *btnFind, *btnHelp, *ToolButton2, *ToolButton3;
    QWidget* PanelLeft;
    QLabel* lbLeftTitle;
    QToolButton *btnLeftTree, *btnGridOption, *btnLeftFind, *btnLeftClose;
    QTreeView* TreeView1View;
    QListWidget* CheckListGridOption;
    QWidget* pnFilter;
    QPushButton* btnAutoAdj;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    QWidget* PanelRight;
    TDBGrid* DBGrid1;
    QWidget* pnBottom;
    QTabWidget* pg;
    QWidget *pgTs0, *pgTs1, *pgTs2, *pgtsUdf1, *pgTsUdf2, *pgTsUdf3, *pgTsUdf4, *pgTsUdf5, *pgTsItems;
    QGroupBox *gb0, *gb1, *gb2;
    QWidget* pnUdf1;
    QPushButton* btnDesignField;
    TDBGrid* DBGridItem;
    QWidget* pnItemEdit;
    QScrollArea* sbItemEdit;  // holds pnItemEdit
    QToolButton *SubBtnNew, *SubBtnDel, *SubBtnViewGrid, *SubBtnSaveSetting;
    QToolButton *SubBtnNew1, *SubBtnSave, *SubBtnCancel, *SubBtnDel1, *ItemBtnPrior, *ItemBtnNext;
    QStatusBar* StatusBar1;
    QLabel* StatusPanels[3];
    QMenu* PopupDbGrid;
    QMenu* PopupTreeView;
    QMenu* popFilter;
    QMenu* mnuSetFlag;
    QAction *actRefreshRecord, *MenuItem_SelectAll, *N17, *actAutoAdj, *Excel1, *actDesignField;
    QAction *N12, *N13, *N15, *MenuItem_TVRefresh;
    TDataSource* Child_DS;
    TDataSource* Sub_DS;

    // --- Handlers ---
    void Child_SaveExecute() override;
    void SubBtnSaveClick() override;
    virtual void Child_DesignFieldExecute();
    virtual void Child_DSStateChange();
    virtual void Sub_DSStateChange();
    virtual void PopupDbGridPopup();
    virtual void N12Click();
    virtual void N13Click();
    virtual void N15Click();
    virtual void N17Click();
    virtual void MenuItem_TVRefreshClick();
    virtual void MenuItem_SelectAllClick();
    virtual void Excel1Click();
    virtual void DBGrid1TitleClick(const QString& field);
    virtual bool DBGrid1DrawColumnCell(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx,
                                       const TField& field);
    virtual void DBGrid1ColumnMoved(int fromIndex, int toIndex);
    virtual void DBGrid1MouseUp(bool resized);
    virtual void DBGrid1Exit();
    virtual void btnAutoAdjClick();
    virtual void CheckListGridOptionClickCheck(QListWidgetItem* item);
    virtual void CheckListGridOptionDragDrop(int fromRow, int toRow);
    virtual void SubBtnSaveSettingClick();
    virtual void SubDBGridExit();
    virtual void SubBtnViewGridClick();
    virtual void pgChange(int index);
    // A user's page switch; false refuses it.
    virtual bool pgChanging(int newIndex);
    // 0 = folder tree, 1 = column chooser, 2 = search panel.
    virtual void btnLeftTreeClick(int which);
    virtual void popFilterNoClick(int tag);
    virtual void ToolButton2Click();
    virtual void ToolButton3Click();
    void SetAreaStatus(bool setEnabled, bool includToolBar2, const QString& warningStr);
    void setUdfTabSheets(bool reCreateControls);
    void clearUdfCtrls();
    void RefreshGridTitles(TDBGrid* grid);

    // --- Window parts of the rules ---
    bool ValidateMasterRequired() override;
    bool ValidateDetailRequired() override;
    bool NavPaneShowing() const override;
    bool ListVisible() const override;
    void ListOpened() override;
    void DetailOpened() override;
    void DeleteListGridLayout() override;
    void ShowRecordCount() override;
    void SetTopBtnStatus() override;
    void SetSubButtonStatus() override;
    void AfterMasterInsert() override;
    void AfterMasterInsertCancelled() override;
    void AfterDetailInsert() override;
    void AfterDetailSave() override;
    void FilterLoad() override;

protected:
    // Collapses or opens a pane of a splitter (its bar's click, the navigation pane's "X").
    void TogglePane(QSplitter* splitter, int pane);
    void UpdateSplitterHints();
    void BuildShortcuts();
    bool eventFilter(QObject* o, QEvent* e) override;
    // Tab inside a page or the line editor goes through its controls in the order they are seen
    // and stays there (it never wanders to the window's buttons).
    bool focusNextPrevChild(bool next) override;
    void FitEditingPane();
    void closeEvent(QCloseEvent* e) override;
    // Runs a handler as the platform's error box would: errors are shown, aborts are silent.
    void Guard(const std::function<void()>& f);

private:
    void BuildWidgets();
    QHBoxLayout* BuildTitleBar();
    void BuildNavigationPane();
    void BuildListAndEditingPane();
    QWidget* BuildItemsPage();
    QWidget* BuildUdfDesignPanel();
    QStatusBar* BuildStatusBar();
    void WireWidgets();
    void BuildMenus();
    QWidget* MakePage(const QString& caption, QGroupBox** box = nullptr);
    int FChildMode = 3;
    int FLeftChoice = 0;
    QHash<QSplitter*, int> FPaneSizes;  // size of a pane before it was collapsed
    QPoint FHandlePressAt;
    QObject* FSplitterHandles[2] = {nullptr, nullptr};  // the bars a click collapses or opens
    QObject* FPageTabBar = nullptr;                      // the pages' tabs, whose switch is checked
    int FPgIndex = 0;
    bool FInPageRevert = false;
};
