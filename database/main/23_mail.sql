/* Mail store, accounts, templates, merge catalogue, assistant rules, timers. */

/* BODY holds at most 16000 characters (longer bodies are cut and flagged);
   ATTACHMENT lists full paths, one per line. MESSAGEID is given once, when the
   mail enters the Outbox, and goes out with every attempt to send it;
   SENDSTARTED is set while an attempt runs and stays when its end is unknown
   (the server may have the mail already). */
CREATE TABLE SYS_MAIL (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TREEVIEW_ID_SENT INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    SENDER              VARCHAR(500),
    RECEIVER            VARCHAR(500),
    CCLIST              VARCHAR(500),
    SUBJECT             VARCHAR(300),
    BODY                BLOB SUB_TYPE TEXT,
    BODYTRUNCATED       INTEGER,
    ISHTML              INTEGER,
    ATTACHMENT          VARCHAR(8000),
    READFLAG            INTEGER,
    RESPONSEFLAG        INTEGER,
    RECEIVEDATE         DATE,
    RECEIVETIME         TIME,
    ISNOTIFICATION      INTEGER,
    SITEORDERNO         VARCHAR(40),
    SO_ORDER_ID         INTEGER,
    MESSAGEID           VARCHAR(250),
    SENDSTARTED         TIMESTAMP
);

/* Messages a download already handled, by the server's unique id per account: a run
   that is retried after a failed message does not store them twice. MAILDATE is the
   message date; rows at or before the account's LASTDATE are no longer needed. */
CREATE TABLE SYS_MAILUIDL (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_MAILACCT_ID     INTEGER NOT NULL,
    UIDL                VARCHAR(80) NOT NULL,
    MAILDATE            TIMESTAMP
);

/* PASSWD holds the encrypted (protected) form, longer than the plain text. */
CREATE TABLE SYS_MAILACCT (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    EMAIL               VARCHAR(200),
    POP3                VARCHAR(200),
    SMTP                VARCHAR(200),
    ACCT                VARCHAR(200),
    PASSWD              VARCHAR(500),
    SMTPAUTH            INTEGER,
    SSL                 INTEGER,
    DEFACCT             INTEGER,
    LOADORDER           INTEGER,
    LASTDATE            DATE,
    LASTTIME            TIME,
    UIDLMARK            VARCHAR(80)    -- server id of the last message a whole run went through
);

CREATE TABLE SYS_MAILTEMPLATE (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,                -- the template's own tree node
    SUBJECT             VARCHAR(300),
    BODY                BLOB SUB_TYPE TEXT,
    SYS_TREEVIEW_ID_SENT INTEGER
);

CREATE TABLE SYS_MAILTEMPLATESETUP (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SHOPNAME            VARCHAR(200)
);

/* Merge-field catalogue: ID is the colouring order of the template editor,
   LOADORDER the replacement order within one source. */
CREATE TABLE SYS_MAILMERGE (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    LOADORDER           INTEGER,
    TABLENAME           VARCHAR(40),
    CAPTION             VARCHAR(200),
    KEYFIELD            VARCHAR(40),
    VALFIELD            VARCHAR(40),
    NEEDLOOKUP          INTEGER,
    MULTILINE           INTEGER,
    LOOKUPTABLE         VARCHAR(40),
    LOOKUPKEYFIELD      VARCHAR(40),
    LOOKUPVALFIELD      VARCHAR(40),
    FORMATSTR           VARCHAR(50)
);

/* Mail-assistant rules. SIGN, ORDERSTATUS and DAYS are SQL fragments. */
CREATE TABLE SYS_MAILTYPE (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(100),
    "TYPE"              INTEGER,
    ENABLED             INTEGER,
    ISFORDO             INTEGER,
    SIGN                VARCHAR(20),
    ORDERSTATUS         VARCHAR(200),
    ORDERDATEFIELD      VARCHAR(40),
    ORDERFLAGFIELD      VARCHAR(40),
    DAYS                VARCHAR(20),
    SO_DOTYPE_ID        INTEGER,
    SYS_MAILTEMPLATE_ID INTEGER
);

/* ID = mail-worker job: 1 download, 2 assistant, 3 send outbox, 4 orders, 5 payment reminders. */
CREATE TABLE SYS_TIMER (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(100),
    AUTOSTART           INTEGER,
    INTERVAL            INTEGER,                -- minutes
    RUNNO               INTEGER,
    LASTDATE            DATE,
    LASTTIME            TIME,
    SYS_TREEVIEW_ID     INTEGER
);

/* Payment-reminder levels: ID is the level (1 friendly, 2 second, 3 final).
   An invoice DAYS or more past its due date has reached the level; the mail
   goes from SYS_MAILTEMPLATE_ID. A level without days or template is off. */
CREATE TABLE SYS_REMINDER (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(60),
    DAYS                INTEGER,
    SYS_MAILTEMPLATE_ID INTEGER
);
