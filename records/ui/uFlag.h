#pragma once
// Flag dialogs and the "Set Flag" menu of record lists: new flags with their picture, deleting
// flags, putting a flag on the selected rows, and drawing it in the list's flag column.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QAction;
class TdmMain;
class TfmChild;

class TfmFlag : public QDialog {
    Q_OBJECT
public:
    explicit TfmFlag(QWidget* parent = nullptr);
    int ImgId = -1, ImgIdx = -1;  // -1 until saved
    QLineEdit* ButtonedEdit1;
    QComboBox* cbImg;
    QListWidget* ListView1;
    QPushButton *BitBtn1, *BitBtn2;
    void cbImgChange();
    void ListView1Change();
    void BitBtn1Click();

private:
    QAction* FPicture;  // the picture shown in the name box
    int FShownIdx = 0;
};

class TfmFlagDel : public QDialog {
    Q_OBJECT
public:
    TfmFlagDel(TdmMain& dm, const QString& table, QWidget* parent = nullptr);
    bool Deleted = false;
    QTableWidget* DBGrid1;
    QPushButton *BitBtn1, *BitBtn2;
    void Reload();
    void BitBtn1Click();

private:
    TdmMain& FDm;
    QString FTable;
};

// A chosen entry of "Set Flag": 0 clears, 9998 "New>>>", 9999 "Delete>>>", else a flag's ID.
void FlagItemClick(TfmChild& form, qint64 tag);
// The "Set Flag" entries and the flag column's pictures for every record window with a flag column.
void InstallFlagHooks();
