#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uTryModify.h"
#include "core/uGuard.h"
#include "controls/uCtrlMeta.h"
#include "core/Prompt.h"
#include <QLineEdit>
#include <QSqlDatabase>

namespace {
const QString NewEntry = QStringLiteral("New>>>");
}

TDbComboBox::TDbComboBox(QWidget* parent) : QComboBox(parent), FDataLink(new TFieldDataLink(this)) {
    setEditable(true);
    // Qt must not add typed text to the list by itself; new entries come in through Change once
    // the dictionary has accepted them.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    connect(FDataLink, &TFieldDataLink::dataChanged, this, Guarded(this, &TDbComboBox::DataChange));
    connect(this, &QComboBox::activated, this, Guarded([this](int) { UserChange(false); }));
    // Typed text counts once the edit is finished (Enter, or the focus leaves): asking at the
    // first key would split the word between the box and the question.
    connect(lineEdit(), &QLineEdit::textEdited, this, Guarded([this](const QString&) { FTyped = !FSetting; }));
    // The signal also comes when nothing was typed, hence the FTyped test. The flag is cleared
    // before UserChange, because a question shown there takes the focus and can raise
    // editingFinished again for the same text.
    connect(lineEdit(), &QLineEdit::editingFinished, this, Guarded([this] {
        if (!FTyped) return;
        FTyped = false;
        UserChange(true);
    }));
}

// Also drops typing that was not finished, so it cannot be written later over the value shown now.
void TDbComboBox::DataChange() {
    FTyped = false;
    const QString t = FDataLink->Text();
    FSetting = true;
    const int i = t.isEmpty() ? -1 : findText(t, Qt::MatchExactly);
    setCurrentIndex(i);
    // A value missing from the list leaves the index at -1 and is shown as plain edit text.
    if (currentText() != t) setEditText(t);
    FSetting = false;
}

bool TDbComboBox::WriteText(const QString& text) {
    if (TryModify(FDataLink, text.isEmpty() ? QVariant() : QVariant(text))) return true;
    DataChange();
    return false;
}

void TDbComboBox::UserChange(bool typed) {
    if (FSetting) return;
    // The box may already show the user's choice, so it is reset when the field cannot be changed.
    if (!FDataLink->CanModify()) {
        DataChange();
        return;
    }
    if (OnUserChange) OnUserChange(typed);
    else WriteText(currentText());
}

TPnDictBox::TPnDictBox(QWidget* parent) : TPnDbControl(parent), FDbComboBox(new TDbComboBox(this)) {
    FDbComboBox->setObjectName(QStringLiteral("FDbComboBox"));
    FDbComboBox->OnUserChange = [this](bool typed) { Change(typed); };
    setFocusProxy(FDbComboBox);
    resize(145, 40);
    LayoutControls();
}

void TPnDictBox::LayoutControls() {
    TPnDbControl::LayoutControls();
    const int top = InputTop();
    FDbComboBox->setGeometry(0, top, width(), FDbComboBox->sizeHint().height());
    setFixedHeight(top + FDbComboBox->height() + 2);
}

void TPnDictBox::initialize() {
    TPnDbControl::Loaded();
    FillList();
}

void TPnDictBox::FillList() {
    if (FConnectionName.isEmpty()) {
        Prompt::current().information(QStringLiteral("SQLConnection is not set for: ") + objectName());
        return;
    }
    if (DataField().isEmpty()) {
        Prompt::current().information(QStringLiteral("DataField is empty for: ") + objectName());
        return;
    }
    const QStringList values =
        ReadDictValues(QSqlDatabase::database(FConnectionName, false), FTableName, DataField());
    FDbComboBox->clear();
    FDbComboBox->addItems(values);
    FDbComboBox->addItem(NewEntry);
    // clear() also emptied the box, so the field's value has to be shown again against the new
    // list.
    FDbComboBox->DataChange();
}

void TPnDictBox::Change(bool typed) {
    TDbComboBox* box = FDbComboBox;
    // Index of "New>>>". With entries A, B and "New>>>" it is 2, so picking 0 or 1 is an ordinary
    // choice.
    const int last = box->count() - 1;
    const int index = box->currentIndex();
    if (!typed && index >= 0 && index < last) {
        box->WriteText(box->itemText(index));
        return;
    }
    if (typed) {
        // A typed entry of the list (or nothing) needs no question.
        const QString t = box->currentText();
        // Text typed as "New>>>" is found at the last index, fails the test below and leads to the
        // question like any unlisted text.
        const int i = t.isEmpty() ? -1 : box->findText(t, Qt::MatchExactly);
        if (t.isEmpty() || (i >= 0 && i < last)) {
            if (i >= 0) box->setCurrentIndex(i);
            box->WriteText(t);
            return;
        }
    }
    // Typing or "New>>>": ask for the value to add.
    const QString typedText = typed ? box->currentText() : QString();
    bool chosen = false;
    if (const auto value = Prompt::current().input(QStringLiteral("New"), QStringLiteral("New"), typedText)) {
        // The control may not have found its connection (then there is no dictionary to add to).
        const QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isValid() && db.isOpen()) {
            TDictAddResult r = TDictAddResult::NoDictionary;
            try {
                r = AddDictValue(db, FTableName, DataField(), *value);
            } catch (const std::exception& e) {
                Prompt::current().error(QString::fromUtf8(e.what()));
            }
            if (r == TDictAddResult::Added || r == TDictAddResult::Exists) {
                // Adding C to A, B, "New>>>" gives C, A, B, "New>>>" with index 0 selected.
                // Inserting at the top keeps "New>>>" last. A value the dictionary already has
                // reuses its entry when the list shows it.
                int i = r == TDictAddResult::Exists ? box->findText(*value, Qt::MatchExactly) : -1;
                if (i < 0 || i == box->count() - 1) {  // new, or added elsewhere since the list was filled
                    box->insertItem(0, *value);
                    i = 0;
                }
                box->setCurrentIndex(i);
                chosen = true;
            }
        }
    }
    if (chosen) {
        box->WriteText(box->currentText());
        return;
    }
    // Reached when the question was cancelled or the value could not be added: the box is emptied
    // and null is written to the field.
    box->setCurrentIndex(-1);
    box->clearEditText();
    box->WriteText(QString());
}
