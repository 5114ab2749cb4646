#pragma once
// The to-do list: the logged-in user's own items, each with a due date, a subject and notes.
#include "records/ui/uChild.h"

class TPnDbDate;
class TPnDbEdit;
class TPnDbMemo;

class TfmUserTodo : public TfmChild {
    Q_OBJECT
public:
    explicit TfmUserTodo(TdmMain& dm, QWidget* parent = nullptr);

    TPnDbDate* pnDueDate;
    TPnDbEdit* pnSubject;
    TPnDbMemo* pnContent;

    // The user's own items, the user's ID bound (at every login).
    void OpenOwnItems(qint64 userId);
    void Child_CDSBeforePost() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};
