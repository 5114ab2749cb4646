/* Shop orders come from outside the program; it only reads them (mail
   assistant) and logs what it did. The date and flag columns below are the
   ones the shipped mail-assistant rules name; flag columns default to 0 so
   imported orders are picked up by their rule. */

CREATE TABLE SYS_SHOP (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(200),
    SYS_TREEVIEW_ID     INTEGER,                -- site folder (TABLENAME 'SYS_SHOP')
    ORDERSENDMAILON     INTEGER
);

CREATE TABLE SO_DOTYPE (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(100)
);

CREATE TABLE SO_ORDER (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,                -- status folder (TABLENAME 'SO_ORDER')
    SYS_TABLEFLAG_ID    INTEGER,
    ORDERNO             VARCHAR(60),
    AR_ACCT_ID          INTEGER,
    SYS_SHOP_ID         INTEGER,
    SO_DO_ID            INTEGER,
    SO_DOTYPE_ID        INTEGER,
    CB_TRAN_ID          INTEGER,
    ORDERDATE           DATE,
    PAYDATE             DATE,
    COMPLETEDATE        DATE,
    TOTALAMT            NUMERIC(18,4),
    REMARKS             BLOB SUB_TYPE TEXT,
    PAIDMAIL            INTEGER DEFAULT 0,
    SHIPMAIL            INTEGER DEFAULT 0,
    FEEDBACKMAIL        INTEGER DEFAULT 0
);

CREATE TABLE SO_DO (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SO_ORDER_ID         INTEGER,
    SO_DOTYPE_ID        INTEGER,
    SHIPDATE            DATE,
    CARRIER             VARCHAR(100),
    TRACKINGNO          VARCHAR(100),
    REMARKS             BLOB SUB_TYPE TEXT
);

CREATE TABLE SO_ORDERLOG (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SO_ORDER_ID         INTEGER,
    LOGTYPE             INTEGER,
    SYS_USER_ID         INTEGER,
    LOGDATE             DATE,
    LOGTIME             TIME,
    "ACTION"            VARCHAR(500),
    SYS_MAIL_ID         INTEGER
);
