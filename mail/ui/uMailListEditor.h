#pragma once
// The shape the mail filter and assistant-rule editors share: a list of entries in their order
// (ticked: in use) with New / Delete / Up / Down, an edit panel for the current entry, Save and
// Close, and the pending-changes question before the window goes. Row needs Id (0: not stored),
// Name, Enabled and ==. The editor keeps every entry in memory and writes them all on Save.
#include "core/Prompt.h"
#include "core/uGuard.h"
#include "core/uPendingEdits.h"
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

class TdmMain;

template <typename Row>
class TMailListEditor : public QDialog, public IPendingEdits {
public:
    QPushButton *btnNew = nullptr, *btnDelete = nullptr, *btnUp = nullptr, *btnDown = nullptr, *btnSave = nullptr,
                *btnClose = nullptr;
    QLineEdit* edName = nullptr;  // the panel's name box, made by the editor

    // The list as edited (not yet saved).
    const std::vector<Row>& Rows() const { return FRows; }

    void btnNewClick() {
        const Row row = NewRow();
        FRows.push_back(row);
        FShowing = true;
        CheckItem(FList, row.Name, row.Enabled);
        FShowing = false;
        FList->setCurrentRow(int(FRows.size()) - 1);
        if (edName) {
            edName->setFocus();
            edName->selectAll();
        }
    }

    void btnDeleteClick() {
        const int r = FList->currentRow();
        if (!HasRow(r)) return;
        if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete ") + FRows[size_t(r)].Name)) return;
        if (FRows[size_t(r)].Id > 0) FRemoved << FRows[size_t(r)].Id;
        FRows.erase(FRows.begin() + r);
        delete FList->takeItem(r);
        ShowRow(FList->currentRow());
    }

    void Move(int by) {
        const int r = FList->currentRow(), to = r + by;
        if (r < 0 || to < 0 || to >= int(FRows.size())) return;
        std::swap(FRows[size_t(r)], FRows[size_t(to)]);
        FShowing = true;
        QListWidgetItem* item = FList->takeItem(r);
        FList->insertItem(to, item);
        FShowing = false;
        FList->setCurrentRow(to);
    }

    // Writes every entry at once; a refused list is named and stays as edited.
    bool btnSaveClick() {
        const QStringList problems = SaveRows();
        if (!problems.isEmpty()) {
            Prompt::current().warning(FNotSavedText + QLatin1Char('\r') + problems.join(QLatin1Char('\r')));
            return false;
        }
        FSaved = FRows;
        FRemoved.clear();
        return true;
    }

    bool HasPendingEdits() const override { return FRows != FSaved || !FRemoved.isEmpty(); }
    bool ConfirmLeave() override {
        return ConfirmLeavePendingEdits(HasPendingEdits(), FPendingText, [this] { return btnSaveClick(); });
    }
    // Close, Esc and the title bar ask first when something is not saved.
    void reject() override {
        bool leave = false;
        GuardCall([&] { leave = ConfirmLeave(); });
        if (leave) QDialog::reject();
    }

protected:
    // pendingText: the question before unsaved changes are left; notSavedText heads the
    // reasons a save was refused.
    TMailListEditor(TdmMain& dm, QWidget* parent, const char* listName, const QString& pendingText, const QString& notSavedText)
        : QDialog(parent), FDm(dm), FPendingText(pendingText), FNotSavedText(notSavedText) {
        FList = new QListWidget(this);
        FList->setObjectName(QString::fromLatin1(listName));
        auto button = [this](QPushButton*& b, const char* name, const QString& text) {
            b = new QPushButton(text, this);
            b->setObjectName(QString::fromLatin1(name));
        };
        button(btnNew, "btnNew", QStringLiteral("New"));
        button(btnDelete, "btnDelete", QStringLiteral("Delete"));
        button(btnUp, "btnUp", QStringLiteral("Up"));
        button(btnDown, "btnDown", QStringLiteral("Down"));
        button(btnSave, "btnSave", QStringLiteral("Save"));
        button(btnClose, "btnClose", QStringLiteral("Close"));
        QObject::connect(FList, &QListWidget::currentRowChanged, this, Guarded([this](int r) { ShowRow(r); }));
        QObject::connect(FList, &QListWidget::itemChanged, this, Guarded([this](QListWidgetItem* item) {
            const int r = FList->row(item);
            if (FShowing || !HasRow(r)) return;
            FRows[size_t(r)].Enabled = item->checkState() == Qt::Checked;
        }));
        QObject::connect(btnNew, &QPushButton::clicked, this, Guarded([this] { btnNewClick(); }));
        QObject::connect(btnDelete, &QPushButton::clicked, this, Guarded([this] { btnDeleteClick(); }));
        QObject::connect(btnUp, &QPushButton::clicked, this, Guarded([this] { Move(-1); }));
        QObject::connect(btnDown, &QPushButton::clicked, this, Guarded([this] { Move(1); }));
        QObject::connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
        QObject::connect(btnClose, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    }

    // The entries a new row starts with, and the save of the whole list (the reasons it was
    // refused, none when written).
    virtual Row NewRow() = 0;
    virtual QStringList SaveRows() = 0;
    // Shows entry row (-1: none) in the panel; the editor ends with SetButtons().
    virtual void ShowRow(int row) = 0;
    virtual void SetButtons() {
        const int r = FList->currentRow();
        const bool has = HasRow(r);
        btnDelete->setEnabled(has);
        btnUp->setEnabled(has && r > 0);
        btnDown->setEnabled(has && r + 1 < int(FRows.size()));
    }

    // The list column: the note over the list, the list, its four buttons.
    QVBoxLayout* ListColumn(const QString& note) {
        auto* buttons = new QHBoxLayout;
        for (QPushButton* b : {btnNew, btnDelete, btnUp, btnDown}) buttons->addWidget(b);
        auto* left = new QVBoxLayout;
        auto* label = new QLabel(note, this);
        label->setWordWrap(true);
        left->addWidget(label);
        left->addWidget(FList, 1);
        left->addLayout(buttons);
        return left;
    }

    // Replaces the entries with rows as stored, the first one current.
    void SetRows(std::vector<Row> rows) {
        FRows = std::move(rows);
        FSaved = FRows;
        FRemoved.clear();
        FShowing = true;
        FList->clear();
        for (const Row& r : FRows) CheckItem(FList, r.Name, r.Enabled);
        FShowing = false;
        FList->setCurrentRow(FRows.empty() ? -1 : 0);
        ShowRow(FList->currentRow());
    }

    bool HasRow(int r) const { return r >= 0 && r < int(FRows.size()); }
    // The current entry's list text follows its name.
    void ShowName(int r, const QString& name) {
        FShowing = true;
        FList->item(r)->setText(name);
        FShowing = false;
    }

    TdmMain& FDm;
    QListWidget* FList = nullptr;
    std::vector<Row> FRows, FSaved;
    QList<qint64> FRemoved;
    bool FShowing = false;  // the panel is being filled: its change signals edit nothing

    // An entry with its box (ticked: in use).
    static QListWidgetItem* CheckItem(QListWidget* list, const QString& text, bool checked) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return item;
    }

private:
    QString FPendingText, FNotSavedText;
};
