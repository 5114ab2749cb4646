#pragma once
// The foreign-key lookup control: a captioned edit that shows a readable value of the referenced
// row instead of the key, and a pop-up search list (TfmPnFKey) to pick another row. The inner
// data edit stays bound to the key column but is hidden; the user sees the buttoned edit.
#include "controls/uPnFkey.h"
#include "controls/ui/uPnDbEdit.h"
#include <functional>

class QAction;
class QLineEdit;

class TPnFkey : public TPnDbEdit {
    Q_OBJECT
public:
    explicit TPnFkey(QWidget* parent = nullptr);
    ~TPnFkey() override;

    const QString& LookupSQL() const { return FLookupSQL; }
    void SetLookupSQL(const QString& sql) { FLookupSQL = sql; }
    // Extra target columns: empty, one name, or a comma list matched to the lookup columns after
    // the ID by position (an empty name skips a position).
    const QString& DataField1() const { return FDataField1; }
    void SetDataField1(const QString& fields) { FDataField1 = fields; }
    bool BtnNewEnabled() const { return FBtnNewEnabled; }
    void SetBtnNewEnabled(bool on) { FBtnNewEnabled = on; }
    // Run after the pop-up closed through "Create New".
    std::function<void(TPnFkey&)> OnBtnNewClick;

    const QString& LookupTable() const { return FLookupTable; }
    const QStringList& Fields() const { return FFields; }
    const QStringList& Widths() const { return FWidths; }

    // Field metadata, then the lookup statement and the shown text.
    void Loaded() override;
    // Reads the lookup statement again after the owner changed it.
    void RefreshLookupSQL();
    // Opens the pop-up positioned on keyId (>= 1) or searching text.
    void ShowLookup(qint64 keyId, const QString& text);
    // Shows the referenced row's value for the current key.
    void RefreshLookupText();

    QWidget* InputWidget() const override;
    QLineEdit* BtnEdit() const { return FBtnEdit; }
    QAction* SearchButton() const { return FBtnSearch; }
    QString Text() const override;
    void SetReadOnly(bool on) override;
    void SetInsertEnabled(bool on) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ParseLookupSQL();
    void UpdateLook();
    void SearchButtonClick();
    void KeyDataChanged();
    QString LookupConnection() const;

    QString FLookupSQL;
    QString FLookupTable;
    QStringList FFields;
    QStringList FWidths;
    QString FDataField1;
    bool FBtnNewEnabled = false;
    QLineEdit* FBtnEdit;
    QAction* FBtnSearch;
    TLookupSqlInfo FInfo;
    QVariant FShownKey;     // key whose text the edit box shows
    bool FTextShown = false;
    bool FTextErrorShown = false;
    bool FInLookup = false;
};
