// help-pictures DATADIR OUTDIR [WIDTHxHEIGHT]: the program's own windows, composed as a session
// composes them, on the book in DATADIR (its OM.txt and databases there), logged in as ADMIN,
// saved as PNG pictures for the user guide. scripts/help-pictures.sh makes the demo book and
// runs it on a virtual screen. Any box the windows would have shown is a failure: a picture
// behind a message box would show the wrong thing.
#include "app/uStartup.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDataPlace.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLogin.h"
#include "core/ui/uApplication.h"
#include "core/ui/uMain.h"
#include "mail/uMailParams.h"
#include "mail/uMailStore.h"
#include "mail/ui/uMail.h"
#include "records/uTreeView.h"
#include "records/ui/uChild.h"
#include "templates/ui/uDoTemplate.h"
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {
// Records every box instead of showing it and answers No / Cancel.
class TRecordingPrompt : public Prompt {
public:
    // Run reads this list at the end: a single entry makes the exit code 1, even when the pictures
    // were all written.
    QStringList Texts;
    void error(const QString& text) override { Texts << text; }
    void warning(const QString& text) override { Texts << text; }
    void information(const QString& text) override { Texts << text; }
    bool confirm(const QString& text) override {
        Texts << text;
        return false;
    }
    // Cancel rather than No, so a caller that asks before going on stops there instead of taking
    // one of the two branches.
    Answer confirmCancel(const QString& text) override {
        Texts << text;
        return Answer::Cancel;
    }
    // Records the label and drops the other arguments; nullopt tells the caller that nothing was
    // entered.
    std::optional<QString> input(const QString&, const QString& label, const QString&, bool) override {
        Texts << label;
        return std::nullopt;
    }
};

// Lets layouts, lists and pictures settle.
void Settle(int ms = 300) {
    // Runs for the full time even when no event is waiting, since a timer due later would
    // otherwise be missed. The 20 ms cap brings control back to the deadline check when events
    // keep coming.
    QDeadlineTimer d(ms);
    while (!d.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// grab() renders the widget itself with its children, so another window lying over it is not in
// the picture. RGB32 has no alpha channel, which makes the PNG opaque. The printed size is that of
// the image in pixels, which a scaled screen can make larger than the widget.
bool Save(QWidget* w, const QString& file) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || !image.save(file, "PNG")) {
        std::fprintf(stderr, "help-pictures: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(file), image.width(), image.height());
    return true;
}

// A modal window the action opens: saved once it is laid out, then closed. With a button text,
// that button is pressed first; the modal window it opens in turn, if any, is the picture.
bool SaveModal(const QString& what, const std::function<void()>& open, const QString& file, const QString& button = {},
               const QSize& size = {}) {
    // Two flags, because a window can come up and still fail to be written: seen tells that one
    // was taken, ok that its file was saved. The timer callbacks use both by reference, so open()
    // has to block until the window is closed.
    bool ok = false, seen = false;
    // Set before open(), because a modal window runs its own event loop inside that call and the
    // timer has to fire there.
    QTimer::singleShot(500, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        // The resize comes before the wait so that the layout follows the new size. Closing the
        // window ends its modal loop and lets the blocked call behind it return.
        auto take = [&](QWidget* shown) {
            seen = true;
            if (size.isValid()) shown->resize(size);
            Settle(600);
            ok = Save(shown, file);
            shown->close();
        };
        if (button.isEmpty()) {
            take(w);
            return;
        }
        // The text must match exactly, including any & of a shortcut; of several equal ones the
        // last found is used. Without a match the window is closed with no picture, so SaveModal
        // reports it and returns false.
        QPushButton* press = nullptr;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == button) press = b;
        if (press) {
            // Set before the click, because click() does not return while a modal window opened by
            // the button is running. Comparing with w tells such a new window from the one that
            // holds the button.
            QTimer::singleShot(800, [&, w] {
                if (QWidget* next = QApplication::activeModalWidget(); next && next != w) take(next);
            });
            press->click();
            // By now a window opened by the button has been taken and closed, which leaves w still
            // holding up open(), so it is closed too. If none was taken, w itself is the picture
            // and take() closes it.
            if (!seen) take(w);  // the button filled this window instead
            else w->close();
            return;
        }
        w->close();
    });
    open();
    if (!seen) std::fprintf(stderr, "help-pictures: %s opened no window\n", qPrintable(what));
    return ok;
}

// The first folder of a record window's tree with rows, the window showing it.
void ShowFirstFullFolder(TfmChild* f) {
    // Walks the nodes in tree order, selecting them one by one, and gives the window 100 ms to
    // load the rows before counting them. If no folder has rows, the last one stays selected and
    // the picture shows it empty.
    for (int i = 0; i < f->TreeView1.Count(); ++i) {
        QStandardItem* node = f->TreeView1.NodeAt(i);
        const TTreeNodeData d = f->TreeView1.Data(node);
        SelectTreeNodeById(f->TreeView1, d.ID);
        Settle(100);
        if (f->Child_CDS.Active() && f->Child_CDS.RecordCount() > 0) return;
    }
}

// A few mails in the boxes, so the mail window shows how mail looks; the Inbox ones as the
// download files them.
void AddSampleMails(TdmMain& dm) {
    // A single mail in any box is enough to skip this, so a second run on the same book adds no
    // duplicates.
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT COUNT(*) FROM SYS_MAIL"));
    if (q.next() && q.value(0).toInt() > 0) return;
    struct Sample {
        int Box;
        const char *From, *To, *Subject, *Body;
        bool Read;
        int DaysAgo;
    };
    const Sample samples[] = {
        {MailBox::Inbox, "orders@alpine-tools.example", "sales@myshop.example", "Order 4711: two more boxes of screws",
         "Hello,\r\n\r\nplease add two boxes of the 4 mm screws to order 4711.\r\n\r\nKind regards,\r\nAnna", false, 0},
        {MailBox::Inbox, "accounts@globex.example", "sales@myshop.example", "Remittance advice for INV-000112",
         "We have paid invoice INV-000112 today by bank transfer.", true, 1},
        {MailBox::Inbox, "info@northwind.example", "sales@myshop.example", "Price list for next year",
         "Could you send us your price list for next year?", true, 3},
        {MailBox::Outbox, "sales@myshop.example", "buyer@initech.example", "Invoice INV-000118 from My Shop",
         "Dear customer,\r\n\r\nplease find invoice INV-000118 attached.", true, 0},
        {MailBox::SentItems, "sales@myshop.example", "orders@alpine-tools.example", "Re: Order 4711",
         "Thank you, the boxes are on their way.", true, 0},
    };
    for (const Sample& s : samples) {
        // Counted back from the moment of the run, so the mails look recent whenever the pictures
        // are made: DaysAgo 3 gives this time three days ago. The same value goes in for both
        // dates.
        const QDateTime when = QDateTime::currentDateTime().addDays(-s.DaysAgo);
        qint64 id = 0;
        QString err;
        if (!InsertMail(dm.SQLConn_Main(), QString::fromUtf8(s.From), QString::fromUtf8(s.To), QString(), QString::fromUtf8(s.Subject),
                        QString::fromUtf8(s.Body), QString(), s.Box, s.Box == MailBox::Inbox ? MailBox::Received : MailBox::SentItems, s.Read, false, when, when, false, false,
                        QString(), id, err))
            throw DbError(err);
    }
}

// Two suppliers and a few purchases of the demo products (the demo data makes sales only).
void AddSamplePurchases(TdmMain& dm) {
    const QSqlDatabase& db = dm.SQLConn_Main();
    // One existing purchase skips the whole function, suppliers included, so a repeated run adds
    // nothing.
    QSqlQuery have = ExecSql(db, QStringLiteral("SELECT COUNT(*) FROM IC_BATCH"));
    if (have.next() && have.value(0).toInt() > 0) return;
    struct Item {
        qint64 Id;
        QString Name;
        double Price;
    };
    std::vector<Item> items;
    // The purchase price is 60 % of PRICE0: an item at 10.00 is bought at 6.00.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT FIRST 6 ID, NAME, PRICE0 FROM IC_ITEM ORDER BY ID"));
    while (q.next()) items.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble() * 0.6});
    // Leaves before the suppliers are written; it also keeps the modulo by items.size() below from
    // dividing by zero.
    if (items.empty()) return;
    const char* suppliers[][2] = {{"S00001", "Harbour Wholesale Ltd."}, {"S00002", "Eastern Trading Co."}};
    std::vector<qint64> supplierIds;
    for (const auto& s : suppliers) {
        const qint64 id = dm.GetTableNextKey(QStringLiteral("AP_ACCT"));
        ExecSql(db, QStringLiteral("INSERT INTO AP_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (?, 310, ?, ?)"),
                {id, QString::fromLatin1(s[0]), QString::fromLatin1(s[1])});
        supplierIds.push_back(id);
    }
    const QDate today = QDate::currentDate();
    for (int b = 0; b < 4; ++b) {
        // The key is drawn first because the lines refer to it, while the header row is written
        // after them, when the total is known.
        const qint64 id = dm.GetTableNextKey(QStringLiteral("IC_BATCH"));
        double total = 0;
        for (int l = 0; l < 3; ++l) {
            // Each purchase starts one item further on: with six items the first takes 0, 1, 2 and
            // the last 3, 4, 5. With fewer items the index wraps round, so two items give 0, 1, 0.
            const Item& it = items[size_t(b + l) % items.size()];
            const double qty = 10 * (l + 1);
            // Rounded to cents per line, before adding, so the header total agrees with the stored
            // amounts: 10 pieces at 0.7407 make 7.407, stored as 7.41.
            const double amount = std::round(qty * it.Price * 100) / 100;
            total += amount;
            ExecSql(db, QStringLiteral("INSERT INTO IC_BATCHITEM (ID, IC_BATCH_ID, LINE, IC_ITEM_ID, QTY, ITEMDESC, PRICE, AMOUNT) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {dm.GetTableNextKey(QStringLiteral("IC_BATCHITEM")), id, l + 1, it.Id, qty, it.Name, it.Price, amount});
        }
        // The purchases lie a week apart, P00001 28 days ago and P00004 7 days ago, and the two
        // suppliers take turns. Tax is 0, so goods and total are the same figure.
        ExecSql(db, QStringLiteral("INSERT INTO IC_BATCH (ID, SYS_TREEVIEW_ID, BATCHNO, BATCHDATE, BATCHDESC, IC_BATCHTYPE_ID, "
                                   "IC_BATCHTYPE_FACTOR, AP_ACCT_ID, SYS_USER_ID, SUPPLIERINVNO, SYS_CURRENCY_ID, AMTGOODS, AMTTAX, AMTTOTAL) "
                                   "VALUES (?, 210, ?, ?, ?, 1, 1, ?, ?, ?, 0, ?, 0, ?)"),
                {id, QStringLiteral("P%1").arg(b + 1, 5, 10, QLatin1Char('0')), today.addDays(-7 * (4 - b)),
                 QStringLiteral("Stock for the shop"), supplierIds[size_t(b) % supplierIds.size()], dm.Curr_User_ID,
                 QStringLiteral("SI-%1").arg(3100 + b), total, total});
    }
}

int Run(int argc, char** argv, const TRecordingPrompt& prompt) {
    // Wrong usage gives 2, to tell it from the 1 of a failed run.
    if (argc < 3) {
        std::fprintf(stderr, "usage: help-pictures DATADIR OUTDIR [WIDTHxHEIGHT]\n");
        return 2;
    }
    const QString dataDir = QString::fromLocal8Bit(argv[1]), outDir = QString::fromLocal8Bit(argv[2]);
    QSize screen(1280, 800);
    if (argc > 3) {
        const QStringList wh = QString::fromLatin1(argv[3]).split(QLatin1Char('x'));
        // A text that does not split into two parts at the x keeps 1280x800. A part that is not a
        // number becomes 0.
        if (wh.size() == 2) screen = QSize(wh[0].toInt(), wh[1].toInt());
    }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "help-pictures: cannot make %s\n", qPrintable(outDir));
        return 1;
    }
    UseDataFolder(dataDir);
    TdmMain dm;
    QString err;
    if (!dm.ConnectAll(err)) {
        std::fprintf(stderr, "help-pictures: %s\n", qPrintable(err));
        return 1;
    }
    if (LoginService(dm).TryLogin(QStringLiteral("ADMIN"), QString()) != LoginService::Result::Ok) {
        std::fprintf(stderr, "help-pictures: ADMIN cannot log in with an empty password\n");
        return 1;
    }
    // Has to be done before LoginFinalize, where the tip of the day would come up. The change
    // stays in the book.
    ExecSql(dm.SQLConn_Main(), QStringLiteral("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=?"), {dm.Curr_User_ID});
    AddSampleMails(dm);
    AddSamplePurchases(dm);

    bool ok = true;
    {
        // The scope ends the main window before the recorded texts are read, so a box raised while
        // it closes counts too, and before dm, which it refers to, is gone.
        TfmMain fm(dm);
        CreateProgramWindows(fm, dm);
        fm.resize(screen);
        fm.show();
        fm.LoginFinalize();
        QApplication::setApplicationDisplayName(dm.Curr_ProgName);
        Settle(800);
        auto out = [&](const char* name) { return QDir(outDir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")); };
        // Triggers the action as a user would, then looks up the window belonging to it. The
        // picture is of the whole main window, not of f alone. Save stands before && ok so that a
        // later picture is still made after an earlier failure.
        auto record = [&](QAction* a, const char* name, const std::function<void(TfmChild*)>& arrange = {}) {
            a->trigger();
            Settle();
            auto* f = qobject_cast<TfmChild*>(fm.ChildFormOf(a));
            if (!f) {
                std::fprintf(stderr, "help-pictures: %s is not a record window\n", name);
                ok = false;
                return;
            }
            if (arrange) arrange(f);
            else ShowFirstFullFolder(f);
            Settle();
            ok = Save(&fm, out(name)) && ok;
        };

        fm.System_Default->trigger();
        Settle();
        ok = Save(&fm, out("main")) && ok;
        record(fm.Ar_Tran, "invoices");
        record(fm.CustRelation_Cust, "customers");
        record(fm.Prod_Product, "products");
        record(fm.IC_Batch, "purchases");
        record(fm.Sales_CBTran, "receipts");
        // The cast relies on this action belonging to the TfmDoTemplate window that
        // CreateProgramWindows makes.
        record(fm.Template_Do, "print-templates", [](TfmChild* f) {
            // The designer shows with a template's node; the first invoice layout.
            auto* t = static_cast<TfmDoTemplate*>(f);
            for (int i = 0; i < t->TreeView1.Count(); ++i) {
                SelectTreeNodeById(t->TreeView1, t->TreeView1.Data(t->TreeView1.NodeAt(i)).ID);
                Settle(100);
                if (t->pnPage->isVisible()) return;
            }
        });
        record(fm.CustRelation_MyMail, "mail", [](TfmChild* f) {
            static_cast<TfmMail*>(f)->RefreshMailBox(MailBox::Inbox);
        });
        record(fm.System_Timer, "timers");
        auto trigger = [](QAction* a) { return [a] { a->trigger(); }; };
        // The size applies to the window that is photographed, here the one behind Preview: a
        // 1280x800 screen gives 1200x740.
        ok = SaveModal(QStringLiteral("the ageing report"), trigger(fm.Rpt_SalesAging), out("reports"), QStringLiteral("Preview"),
                       screen - QSize(80, 60)) && ok;
        ok = SaveModal(QStringLiteral("Options"), trigger(fm.System_Option), out("options")) && ok;
        // The mail pages of the options: filters and assistant rules.
        ok = SaveModal(QStringLiteral("the mail filters"), [&fm] { fm.OpenOptionsPage(100); }, out("mail-filters"),
                       QStringLiteral("Try")) && ok;
        ok = SaveModal(QStringLiteral("the assistant rules"), [&fm] { fm.OpenOptionsPage(99); }, out("mail-assistant")) && ok;
        fm.System_Default->trigger();
        Settle();
    }
    for (const QString& t : prompt.Texts) std::fprintf(stderr, "help-pictures: a box was shown: %s\n", qPrintable(t));
    return ok && prompt.Texts.isEmpty() ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    TInvoiceApplication app(argc, argv);
    InitInvoiceResources();
    QApplication::setApplicationName(QStringLiteral("Invoice"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/invoice.svg")));
    TRecordingPrompt prompt;
    Prompt::install(&prompt);
    // Stays 1 if Run throws, for example on a failed insert, because the assignment is then
    // skipped.
    int rc = 1;
    GuardCall([&] { rc = Run(argc, argv, prompt); });
    // Taken out before prompt goes out of scope, since install was given its address.
    Prompt::install(nullptr);
    return rc;
}
