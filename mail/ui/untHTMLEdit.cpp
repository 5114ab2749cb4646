/*
 * Edits an HTML body in two views held in one stack: a rich text document and a plain text box
 * with its source. The toolbar sends named commands to ExecCommand, which works on the document,
 * and ShowSource carries the text from one view to the other. FWriting is raised while the editor
 * itself fills a view, so that the textChanged handlers do not take the filling for typing.
 * Pictures the document asks for go through loadResource, which compares them with the inserted
 * files and the attachment folder.
 */
#include "mail/ui/untHTMLEdit.h"
#include "core/ui/uDialogs.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "mail/uMailView.h"
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

THtmlEdit::THtmlEdit(QWidget* parent) : QTextEdit(parent) {}

QVariant THtmlEdit::loadResource(int, const QUrl& name) {
    // Raised before the tests, so refused requests are counted too.
    ++ResourceRequests;
    // Local pictures only: those the user inserted, or files the download saved.
    if (!name.isLocalFile()) return {};
    const QString path = name.toLocalFile();
    // The canonical path is empty for a file that does not exist, hence the isEmpty test before
    // the lookup. AllowedFiles holds canonical paths as well, so a path written with ".." or
    // through a symbolic link still finds its entry.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const bool allowed = (!canonical.isEmpty() && AllowedFiles.contains(canonical)) ||
                         (!AttachFolder.isEmpty() && FileInsideFolder(path, AttachFolder));
    if (!allowed) return {};
    QFile f(path);
    // The size is tested before the file is opened. The read has the same cap, which still holds
    // if the file grows in between.
    if (f.size() > MailViewResourceCap || !f.open(QIODevice::ReadOnly)) return {};
    return f.read(MailViewResourceCap);
}


// The result is the item's place in the list plus one: "16" at index 3 gives 4 and "36" gives 7.
// The items of FCBSize must stay in step with this list, or a new item is treated as unknown text.
int TIMSHTMLEdit::HtmlFontSize(const QString& sizeItem) {
    static const QStringList sizes{"10", "12", "14", "16", "18", "24", "36"};
    const int i = int(sizes.indexOf(sizeItem.trimmed()));
    return i < 0 ? 3 : i + 1;
}

// The widgets get their starting values before the signals are connected, so setting the first
// font and size runs no command on the document.
TIMSHTMLEdit::TIMSHTMLEdit(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("IMSHTMLEdit"));
    FPnlTop = new QWidget(this);
    FPnlTop->setObjectName(QStringLiteral("FPnlTop"));
    auto* bar = new QHBoxLayout(FPnlTop);
    bar->setContentsMargins(0, 0, 0, 0);
    // Takes the member pointer by reference and fills it. The buttons stand in the bar in the
    // order of the calls.
    auto tool = [&](QToolButton*& b, const char* name, const QString& text, const QString& hint, bool checkable) {
        b = new QToolButton(FPnlTop);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(checkable);
        bar->addWidget(b);
    };
    tool(FBtnBold, "FBtnBold", QStringLiteral("B"), QStringLiteral("Bold"), true);
    tool(FBtnItalic, "FBtnItalic", QStringLiteral("I"), QStringLiteral("Italic"), true);
    tool(FUnderLine, "FUnderLine", QStringLiteral("U"), QStringLiteral("UnderLine"), true);
    QFont bold = FBtnBold->font();
    bold.setBold(true);
    FBtnBold->setFont(bold);
    FCBFont = new QFontComboBox(FPnlTop);
    FCBFont->setObjectName(QStringLiteral("FCBFont"));
    FCBFont->setCurrentFont(QFont(QStringLiteral("Arial")));
    bar->addWidget(FCBFont);
    FCBSize = new QComboBox(FPnlTop);
    FCBSize->setObjectName(QStringLiteral("FCBSize"));
    FCBSize->addItems({"10", "12", "14", "16", "18", "24", "36"});
    // Index 2 is "14", which HtmlFontSize turns into 3 and ExecCommand into 12 points.
    FCBSize->setCurrentIndex(2);
    bar->addWidget(FCBSize);
    tool(FColorBox, "FColorBox", QStringLiteral("A"), QStringLiteral("Color"), false);
    tool(FBtnBoth, "FBtnBoth", QStringLiteral("≡"), QStringLiteral("Align"), true);
    tool(FBtnCenter, "FBtnCenter", QStringLiteral("☰"), QStringLiteral("Align Center"), true);
    tool(FBtnRight, "FBtnRight", QStringLiteral("⫶"), QStringLiteral("Align Right"), true);
    FBtnBoth->setText(QStringLiteral("Left"));
    FBtnCenter->setText(QStringLiteral("Center"));
    FBtnRight->setText(QStringLiteral("Right"));
    FBtnBoth->setAutoExclusive(true);
    FBtnCenter->setAutoExclusive(true);
    FBtnRight->setAutoExclusive(true);
    FBtnBoth->setChecked(true);
    bar->addSpacing(12);
    tool(FBtnDesign, "FBtnDesign", QStringLiteral("Design"), QStringLiteral("Design"), true);
    tool(FBtnHTML, "FBtnHTML", QStringLiteral("Source"), QStringLiteral("Source"), true);
    FBtnDesign->setAutoExclusive(true);
    FBtnHTML->setAutoExclusive(true);
    FBtnDesign->setChecked(true);
    bar->addStretch();

    FPnlCenter = new QStackedWidget(this);
    FPnlCenter->setObjectName(QStringLiteral("FPnlCenter"));
    auto* stack = static_cast<QStackedWidget*>(FPnlCenter);
    FHTML = new THtmlEdit(stack);
    FHTML->setObjectName(QStringLiteral("FHTML"));
    FHTML->setAcceptRichText(true);
    // Read once, when the editor is built; a folder chosen later has to be assigned to
    // AttachFolder again.
    FHTML->AttachFolder = GetEmailAttachPath();
    FMemoHTML = new QPlainTextEdit(stack);
    FMemoHTML->setObjectName(QStringLiteral("FMemoHTML"));
    stack->addWidget(FHTML);
    stack->addWidget(FMemoHTML);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FPnlTop);
    lay->addWidget(FPnlCenter, 1);

    connect(FBtnBold, &QToolButton::clicked, this, Guarded([this] { ExecCommand(QStringLiteral("Bold")); }));
    connect(FBtnItalic, &QToolButton::clicked, this, Guarded([this] { ExecCommand(QStringLiteral("Italic")); }));
    connect(FUnderLine, &QToolButton::clicked, this, Guarded([this] { ExecCommand(QStringLiteral("Underline")); }));
    connect(FCBFont, &QFontComboBox::currentFontChanged, this,
            Guarded([this](const QFont& f) { ExecCommand(QStringLiteral("FontName"), f.family()); }));
    // textActivated fires for a choice made by the user, also when the same item is picked again.
    // currentFontChanged above fires for a font set by code as well.
    connect(FCBSize, &QComboBox::textActivated, this,
            Guarded([this](const QString& s) { ExecCommand(QStringLiteral("FontSize"), HtmlFontSize(s)); }));
    connect(FColorBox, &QToolButton::clicked, this, Guarded([this] {
        const QColor c = Dialogs::current().pickColor(this, Qt::black);
        if (c.isValid()) ExecCommand(QStringLiteral("ForeColor"), c);
    }));
    connect(FBtnBoth, &QToolButton::clicked, this, Guarded([this] { ExecCommand(QStringLiteral("JustifyLeft")); }));
    connect(FBtnCenter, &QToolButton::clicked, this, Guarded([this] { ExecCommand(QStringLiteral("JustifyCenter")); }));
    connect(FBtnRight, &QToolButton::clicked, this, Guarded([this] { ExecCommand(QStringLiteral("JustifyRight")); }));
    connect(FBtnDesign, &QToolButton::clicked, this, Guarded([this] { ShowSource(false); }));
    connect(FBtnHTML, &QToolButton::clicked, this, Guarded([this] { ShowSource(true); }));
    // Silent during the editor's own writes, so loading a body does not count as a change by the
    // user.
    connect(FHTML, &QTextEdit::textChanged, this, Guarded([this] {
        if (!FWriting && FOnChange) FOnChange();
    }));
    connect(FMemoHTML, &QPlainTextEdit::textChanged, this, Guarded([this] {
        // Text put into the source box by ShowSource or SetIMSHTMLString must not be written back
        // into the document.
        if (FWriting || !SourceShown()) return;
        // The source written back into the document as it is typed.
        FWriting = true;
        // setHtml replaces the whole document and clears its undo history. FWriting keeps the
        // document's own handler quiet meanwhile, so one keystroke gives one FOnChange call, the
        // one below.
        FHTML->setHtml(QStringLiteral("<BODY></BODY>") + FMemoHTML->toPlainText());
        FWriting = false;
        if (FOnChange) FOnChange();
    }));
    // Loaded blank.
    FHTML->setHtml(QString());
}

// Cuts the body out of the full page that toHtml writes, which leaves the head behind. The 7 is
// the length of "</body>": with the body at 120 and the closing tag at 400, 287 characters are
// taken, up to position 407. If a tag is not found, the whole page is returned.
QString TIMSHTMLEdit::IMSHTMLString() const {
    const QString doc = FHTML->toHtml();
    const qsizetype start = doc.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    const qsizetype end = doc.lastIndexOf(QStringLiteral("</body>"), -1, Qt::CaseInsensitive);
    if (start < 0 || end < start) return doc;
    return doc.mid(start, end + 7 - start);
}

// Fills both views without calling FOnChange. The source box keeps the text as given, while the
// document holds what Qt made of it; the next ShowSource(true) replaces the given text with Qt's.
void TIMSHTMLEdit::SetIMSHTMLString(const QString& html) {
    FWriting = true;
    FHTML->clear();
    FHTML->setHtml(QStringLiteral("<BODY></BODY>") + html);
    FMemoHTML->setPlainText(html);
    FWriting = false;
}

bool TIMSHTMLEdit::SourceShown() const { return static_cast<QStackedWidget*>(FPnlCenter)->currentWidget() == FMemoHTML; }

void TIMSHTMLEdit::ShowSource(bool source) {
    auto* stack = static_cast<QStackedWidget*>(FPnlCenter);
    if (source) {
        FWriting = true;
        FMemoHTML->setPlainText(IMSHTMLString());
        FWriting = false;
        stack->setCurrentWidget(FMemoHTML);
    } else {
        // Tested before the switch. Edits in the design view do not reach the source box, so
        // without the test a second call with false would load old source over newer edits.
        if (SourceShown()) SetIMSHTMLString(FMemoHTML->toPlainText());
        stack->setCurrentWidget(FHTML);
    }
    FBtnHTML->setChecked(source);
    FBtnDesign->setChecked(!source);
    setFormatEnabled(!source);
}

// Affects the toolbar alone; ExecCommand called from code still changes the document while the
// source is showing.
void TIMSHTMLEdit::setFormatEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{FBtnBold, FBtnItalic, FUnderLine, FCBFont, FCBSize, FColorBox, FBtnBoth,
                                                      FBtnCenter, FBtnRight})
        w->setEnabled(on);
}

// Without a selection the word under the cursor is formatted. The cursor is a copy, so the user
// does not see that word selected. The last call gives the same format to text typed next. Merging
// changes just the properties set in f, so making italic text bold leaves it italic.
void TIMSHTMLEdit::mergeFormat(const QTextCharFormat& f) {
    QTextCursor c = FHTML->textCursor();
    if (!c.hasSelection()) c.select(QTextCursor::WordUnderCursor);
    c.mergeCharFormat(f);
    FHTML->mergeCurrentCharFormat(f);
}

// 2 is centre, 3 is right and other numbers align left, though FCurrentAlign keeps the number as
// given.
void TIMSHTMLEdit::setAlign(int align) {
    FCurrentAlign = align;
    FHTML->setAlignment(align == 2 ? Qt::AlignHCenter : align == 3 ? Qt::AlignRight : Qt::AlignLeft);
    (align == 2 ? FBtnCenter : align == 3 ? FBtnRight : FBtnBoth)->setChecked(true);
}

// Names are compared in lower case. True means the command was accepted, not that the text
// changed: "copy" with nothing selected also gives true.
bool TIMSHTMLEdit::ExecCommand(const QString& command, const QVariant& value) {
    const QString cmd = command.toLower();
    QTextCharFormat f;
    const QTextCharFormat now = FHTML->currentCharFormat();
    if (cmd == QLatin1String("bold")) {
        // The toggles look at the format at the cursor, not at the button, so a mixed selection
        // ends up with one value throughout. A weight above Normal counts as bold.
        f.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        mergeFormat(f);
    } else if (cmd == QLatin1String("italic")) {
        f.setFontItalic(!now.fontItalic());
        mergeFormat(f);
    } else if (cmd == QLatin1String("underline")) {
        f.setFontUnderline(!now.fontUnderline());
        mergeFormat(f);
    } else if (cmd == QLatin1String("fontname")) {
        f.setFontFamilies({value.toString()});
        mergeFormat(f);
    } else if (cmd == QLatin1String("fontsize")) {
        static const int points[] = {8, 10, 12, 14, 18, 24, 36};
        const int n = value.toInt();
        // A size from 1 to 7 picks its place in the table: 4 gives 14 points. Outside that range 3
        // is used, so 0 or 9 gives 12 points.
        f.setFontPointSize(points[(n >= 1 && n <= 7 ? n : 3) - 1]);
        mergeFormat(f);
    } else if (cmd == QLatin1String("forecolor")) {
        f.setForeground(value.value<QColor>());
        mergeFormat(f);
    } else if (cmd == QLatin1String("backcolor")) {
        f.setBackground(value.value<QColor>());
        mergeFormat(f);
    } else if (cmd == QLatin1String("justifyleft")) {
        setAlign(1);
    } else if (cmd == QLatin1String("justifycenter")) {
        setAlign(2);
    } else if (cmd == QLatin1String("justifyright")) {
        setAlign(3);
    } else if (cmd == QLatin1String("copy")) {
        FHTML->copy();
    } else if (cmd == QLatin1String("cut")) {
        FHTML->cut();
    } else if (cmd == QLatin1String("delete")) {
        FHTML->textCursor().removeSelectedText();
    } else if (cmd == QLatin1String("paste")) {
        FHTML->paste();
    } else if (cmd == QLatin1String("undo")) {
        FHTML->undo();
    } else if (cmd == QLatin1String("redo")) {
        FHTML->redo();
    } else if (cmd == QLatin1String("selectall")) {
        FHTML->selectAll();
    } else if (cmd == QLatin1String("unselect")) {
        // textCursor returns a copy; the cleared selection shows once the copy is set back.
        QTextCursor c = FHTML->textCursor();
        c.clearSelection();
        FHTML->setTextCursor(c);
    } else if (cmd == QLatin1String("indent") || cmd == QLatin1String("outdent")) {
        QTextCursor c = FHTML->textCursor();
        QTextBlockFormat b = c.blockFormat();
        // Outdenting at level 0 stays at 0. With several paragraphs selected, they all take the
        // format of the cursor's paragraph.
        b.setIndent(std::max(0, b.indent() + (cmd == QLatin1String("indent") ? 1 : -1)));
        c.setBlockFormat(b);
    } else if (cmd == QLatin1String("insertorderedlist")) {
        FHTML->textCursor().createList(QTextListFormat::ListDecimal);
    } else if (cmd == QLatin1String("insertimage")) {
        const QString path = value.toString();
        if (path.isEmpty()) return false;
        // Entered before the image is inserted, because the document then asks loadResource for
        // it, and a file outside the attachment folder would be refused.
        FHTML->AllowedFiles.insert(QFileInfo(path).canonicalFilePath());
        QTextImageFormat img;
        img.setName(QUrl::fromLocalFile(path).toString());
        FHTML->textCursor().insertImage(img);
    } else if (cmd == QLatin1String("removeformat")) {
        // Clears character formats only; alignment, indent and lists stay. The second call also
        // resets the format of text typed next.
        QTextCursor c = FHTML->textCursor();
        c.setCharFormat(QTextCharFormat());
        FHTML->setCurrentCharFormat(QTextCharFormat());
    } else {
        return false;
    }
    return true;
}

// Works with its own cursor, so a selection of the user is not replaced, as it would be by
// "insertimage". FWriting is not raised, so the picture is reported through FOnChange.
void TIMSHTMLEdit::InsertLocalPicture(const QString& path) {
    FHTML->AllowedFiles.insert(QFileInfo(path).canonicalFilePath());
    QTextCursor c(FHTML->document());
    c.movePosition(QTextCursor::End);
    QTextImageFormat img;
    img.setName(QStringLiteral("file://") + path);
    c.insertImage(img);
}
