#pragma once
// The system options behind the options window: invoice numbering and its counter, the company
// address printed on documents, tax rates with the multi-tax switch, currencies, and the
// payment-reminder levels. Every list
// is edited in memory and written only by Save, all of them in one transaction.
#include "data/uClientDataSet.h"
#include "sales/uReminderLevels.h"

class TdmMain;

// Told after Save wrote every list.
inline const QString OptionsSavedText = QStringLiteral("Options saved.");

class TSysOptionsCore {
public:
    explicit TSysOptionsCore(TdmMain& dm);

    // The tree's nodes, one page each.
    static constexpr int PageCount = 6;
    static constexpr int RemindersPage = 5;
    static bool PageExists(int page) { return page >= 0 && page < PageCount; }
    static QString NodeCaption(int node);
    // Told instead of opening the window for a page that does not exist.
    static QString PageNotAvailableText(int page);

    TClientDataSet TableNo_CDS;   // the numbering row of AR_TRAN
    TClientDataSet Sys_CDS;       // the settings row
    TClientDataSet No_CDS;        // the counter of the plain prefix
    TClientDataSet Address_CDS;   // the company address row
    TClientDataSet Tax_CDS;
    TClientDataSet Currency_CDS;
    TClientDataSet Reminder_CDS;  // the three reminder levels, by ID
    int AddressIndex = 0;  // the hidden selector's entry: "Main Address"

    // Opens the numbering row, the settings row and the counter.
    void Open();
    // The data a page needs when its node is selected.
    void SelectPage(int node);
    // Reloads the address row, asking first when it holds changes.
    void LoadAddress();
    // Writes the numbering row, draws one number for its prefix (creating the counter of a new
    // prefix) and reopens the counter. False when the user kept a lower counter from being saved.
    bool RefreshInitialNo();
    // Saves every list in one transaction, then passes the multi-tax switch on. False when the
    // user declined to lower the counter; nothing was written then.
    bool Save();
    // The number of digits of the invoice number: empty, or a whole number from 1 to MaxDigits.
    static constexpr int MaxDigits = 18;
    static bool DigitsValid(const QString& text);
    static QString DigitsRefusedText();
    bool HasPendingEdits() const;
    // The reminder levels as the list holds them now (saved or not).
    std::vector<TReminderLevel> ReminderLevelsShown() const;
    // Sets a level's days (0: off) and mail template (0: none) in the list; Save writes them.
    void SetReminderLevel(int level, int days, qint64 templateId);
    QString CurrentPrefix() const;

    static QString LowerCounterText(qint64 typed, qint64 stored);

private:
    std::vector<TClientDataSet*> SaveOrder();
    bool CounterLoweringAccepted();
    // Applies the lists in one transaction; on a failure every list keeps its changes.
    void ApplyAll(const std::vector<TClientDataSet*>& lists);
    void OpenCounter();
    TdmMain& FDm;
};
