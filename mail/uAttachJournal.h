#pragma once
// Attachment files are written before the mails naming them are committed. A download notes
// every file it creates in a journal of its own inside the attachment folder; a run that ends
// normally removes the journal, one that was killed leaves it behind with its lock released, and
// the next download removes the files of it that no committed mail names.
#include <QSqlDatabase>
#include <QString>
#include <mutex>

class TAttachmentJournal {
public:
    // Creates and locks a new journal in dir; mailIdBefore: the mail key generator's value now,
    // every mail of the run gets a larger key.
    TAttachmentJournal(const QString& dir, qint64 mailIdBefore);
    ~TAttachmentJournal();
    TAttachmentJournal(const TAttachmentJournal&) = delete;
    TAttachmentJournal& operator=(const TAttachmentJournal&) = delete;
    bool Ok() const { return FFd >= 0; }
    QString ErrorText() const { return FErr; }
    // Notes a file about to be created (any thread). A name that turns out to be taken stays
    // noted: the cleanup deletes only files made after the run began.
    void Add(const QString& path);
    // Every mail of the run is committed or its files removed: the journal goes. Without this
    // call it stays behind, unlocked, for the next download to clean up after.
    void Finished();

private:
    std::mutex FLock;
    int FFd = -1;
    QString FPath, FErr;
    bool FFinished = false;
};

// The files named in journals of runs that ended without removing them, made after those runs
// began and named by no mail committed since, are deleted, and so are those journals; a journal
// whose run still holds it is left alone. Returns the number of files deleted.
int RemoveOrphanAttachments(const QSqlDatabase& db, const QString& dir);
