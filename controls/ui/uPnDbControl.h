#pragma once
// Common part of the captioned data controls: a borderless panel with the caption label
// `FLabelCaption` over one data-bound input and the red required star `FLabelStar`; caption,
// star, read-only state and control flag come from SYS_OBJECT when the control is loaded.
#include "data/uDataLink.h"
#include <QFrame>

class QLabel;

class TPnDbControl : public QFrame {
    Q_OBJECT
public:
    explicit TPnDbControl(QWidget* parent = nullptr);

    // Binding, forwarded to the inner input's data link.
    TDataSource* DataSource() const;
    virtual void SetDataSource(TDataSource* ds);
    QString DataField() const;
    virtual void SetDataField(const QString& field);
    virtual TFieldDataLink* DataLink() const = 0;

    QString Caption() const;
    void SetCaption(const QString& text);
    bool Required() const { return FRequired; }
    void SetRequired(bool on);  // shows or hides the star
    int CtrlFlag() const { return FCtrlFlag; }
    // The table the control's dataset reads (found at load time).
    const QString& TableName() const { return FTableName; }
    // Connection the metadata was read on; empty until a load found one.
    const QString& ConnectionName() const { return FConnectionName; }

    // Configures the control from the field metadata. A control created in code gets its
    // DataSource and DataField first, then this.
    virtual void Loaded();
    // Focuses the inner input when it is enabled.
    virtual void SetFocus();
    // The input the user sees (laid out under the caption, focused by SetFocus).
    virtual QWidget* InputWidget() const = 0;

    // Order of creation among all captioned controls: windows walk their controls in it.
    quint64 CreationNo() const { return FCreationNo; }

    QLabel* LabelCaption() const { return FLabelCaption; }
    QLabel* LabelStar() const { return FLabelStar; }

protected:
    // Metadata READONLY = 1: edit boxes become read-only, pickers and lists disabled.
    virtual void ApplyMetaReadOnly() = 0;
    // Places the parts; runs on every resize and caption change.
    virtual void LayoutControls();
    // Top of the inner input: the caption's text height + 5.
    int InputTop() const;
    // Paints an edit box in the button-face colour when read-only, else the window colour.
    static void PaintReadOnly(QWidget* box, bool readOnly);

    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

    QLabel* FLabelStar = nullptr;
    QLabel* FLabelCaption = nullptr;
    QString FConnectionName;  // stands for the private metadata query's connection
    QString FTableName;
    bool FRequired = false;
    int FCtrlFlag = 0;

private:
    bool FInLayout = false;
    quint64 FCreationNo;
};
