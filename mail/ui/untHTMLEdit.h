#pragma once
// TIMSHTMLEdit: an HTML body editor: a formatting toolbar over an editable document, with a
// switch to the HTML source. Loading a body is inert: nothing is fetched from the network, no
// script runs, and only pictures in the attachment folder or inserted here are read.
#include <QSet>
#include <QTextEdit>
#include <QWidget>
#include <functional>

class QComboBox;
class QFontComboBox;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

class THtmlEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit THtmlEdit(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    QString AttachFolder;
    QSet<QString> AllowedFiles;  // pictures the user inserted
    int ResourceRequests = 0;
};

class TIMSHTMLEdit : public QWidget {
    Q_OBJECT
public:
    explicit TIMSHTMLEdit(QWidget* parent = nullptr);

    QWidget *FPnlTop, *FPnlCenter;
    QPlainTextEdit* FMemoHTML;
    QToolButton *FBtnBold, *FBtnItalic, *FUnderLine;
    QFontComboBox* FCBFont;
    QComboBox* FCBSize;
    QToolButton* FColorBox;
    QToolButton *FBtnBoth, *FBtnCenter, *FBtnRight;
    QToolButton *FBtnDesign, *FBtnHTML;
    THtmlEdit* FHTML;
    int FCurrentAlign = 1;
    QChar FEnterKey;
    std::function<void()> FOnChange;

    // The body element's outer HTML, its own tags included.
    QString IMSHTMLString() const;
    void SetIMSHTMLString(const QString& html);
    void SetEnterKey(QChar c) { FEnterKey = c; }
    void SetOnChange(std::function<void()> f) { FOnChange = std::move(f); }

    // The document's editing commands by name ("Bold", "FontSize", "JustifyCenter", ...);
    // false for a name it does not know.
    bool ExecCommand(const QString& command, const QVariant& value = QVariant());
    // A local picture appended at the end of the body as a file:// image.
    void InsertLocalPicture(const QString& path);
    // The view switch: true the source, false the design.
    void ShowSource(bool source);
    bool SourceShown() const;
    // HTML font size (1..7) of a size item; any other text gives 3.
    static int HtmlFontSize(const QString& sizeItem);
    // The colour picker (tests replace it).

private:
    void setFormatEnabled(bool on);
    void setAlign(int align);
    void mergeFormat(const QTextCharFormat& f);
    bool FWriting = false;
};
