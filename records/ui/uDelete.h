#pragma once
// The cascading-delete dialog: one coloured section per kind of dependent rows of the record about
// to go, and the hooks that put it (and the dependents' deletes) into every record form's delete.
#include "records/uDelete.h"
#include "records/ui/uDialog.h"
#include <QColor>
#include <vector>

class QLabel;
class QSplitter;
class TDBGrid;
class TdmMain;

class TfmDelete : public TfmDialog {
    Q_OBJECT
public:
    TfmDelete(TdmMain& dm, const QString& table, const QString& name, qint64 id, QWidget* parent = nullptr);

    TDeleteCore Core;
    // "Ok" was pressed (only possible without a DELTYPE 3 section).
    bool Confirmed = false;

    // Reads the dependents and builds one section per non-empty rule; true when the user has to
    // see them (see TDeleteCore).
    bool PopulateSubDependenciesNeedToShowForm();
    static QColor GetDelTypeColor(int aType);
    void BitBtn1Click();
    void BitBtn2Click();

    QSplitter* pnSections;
    std::vector<QLabel*> SectionCaptions;
    std::vector<TDBGrid*> SectionGrids;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void AddSection(const TDependencySection& s);
    void LayoutSections();
};

// Shows the dialog when a dependency needs the user's eye; true when the delete may go on
// (nothing to show, or "Ok"). Deletes nothing itself: the record form deletes the dependents in
// its own transaction through DeleteSubDependencies.
bool DeleteRecordWithDependencies(TdmMain& dm, const QString& table, const QString& name, qint64 id,
                                  QWidget* parent = nullptr);

// Puts the dialog and the dependents' deletes into the record forms' delete.
void InstallDeleteDependencyHooks();
