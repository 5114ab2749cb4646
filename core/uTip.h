#pragma once
// Tip of the day: which tip to show, and the write-back of the user's choice.
#include <QList>
#include <QString>

class TdmMain;

struct TTip {
    qint64 ID = 0;
    QString Subject;
    QString Msg;
};

class TTipOfDay {
public:
    TTipOfDay(TdmMain& dm, qint64 userId);
    // Whether the tip window opens after login (SHOWTIP not 0; null counts as 0).
    bool WantsTips() const;
    // Loads the tips and positions on the user's last tip (or the first).
    void Load();
    const QList<TTip>& Tips() const { return FTips; }
    int Current() const { return FCurrent; }
    const TTip* CurrentTip() const { return FTips.isEmpty() ? nullptr : &FTips[FCurrent]; }
    void Next();  // after the last tip, the first
    bool ShowTip = true;  // the check box; set to true when the window opens
    // Stores the tip on screen and the check box; runs however the window closes.
    void Save();

private:
    TdmMain& FDm;
    qint64 FUserId;
    QList<TTip> FTips;
    int FCurrent = 0;
};
