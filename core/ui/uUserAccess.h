#pragma once
// The access-rights editor: ticked items are granted, unticked ones become the user's rows.
#include "core/uUserAccess.h"
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TdmMain;

class TfmUserAccess : public QDialog {
    Q_OBJECT
public:
    TfmUserAccess(TdmMain& dm, const QList<TAccessHeading>& headings, QWidget* parent = nullptr);

    qint64 TheUserId = -1;
    // Fills the lists for TheUserId from his rows.
    void Initialize();
    // Brings the selected heading's entry list to the front, enabled when the heading is ticked
    // (a disabled list has all its entries unticked).
    void clbMenuClick();
    void btnSaveClick();
    QListWidget* EntryList(const QString& heading) const;

    QLabel* lbNote;
    QListWidget* clbMenu;
    QStackedWidget* stEntries;
    QListWidget* clbBtn;
    QPushButton *btnSave, *btnCancel;

private:
    TdmMain& FDm;
    QList<TAccessHeading> FHeadings;
    QList<QListWidget*> FEntryLists;
};
