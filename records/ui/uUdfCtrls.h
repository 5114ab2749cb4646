#pragma once
// The controls of user-defined fields, built from their metadata on a record form's page (bound
// to the form's master) or in the field designer (unbound, the designer handling the mouse), and
// the record form's user-defined pages through its seams.
#include <QString>

class QObject;
class QWidget;
class TDataSource;
class TdmMain;
class TfmChild;

inline const QString UdfDesignHint = QStringLiteral("Click to select, drag to move, drag the border to resize");

// Builds the controls of page tsNo (1-5) of table into gb, in tab order. designer: receives the
// controls' mouse events (designer mode, no data source); ds: the data source of a record form.
// Each control carries the field's ID in its "tag" property.
void CreateUdfControls(TdmMain& dm, const QString& table, int tsNo, QWidget* gb, QObject* designer, TDataSource* ds,
                       bool recordForm);
void ClearUdfControls(QWidget* gb);
// The box holding page n's (1-5) controls on a record form, made on first use.
QWidget* UdfPageBox(TfmChild& form, int n);
// Record forms: their user-defined pages, the field designer, and rebuilding every form of a
// table whose columns changed.
void InstallUdfHooks();
