/* Customers, suppliers, products, stock movements, invoices, banks, receipts.
   Money is NUMERIC(18,4) (exact, four decimals); prices, quantities and rates
   are DOUBLE PRECISION. Columns that reports group by (ITEMDESC, NAME) stay
   VARCHAR. No foreign-key constraints: deleted parents may leave references
   behind on purpose (cascading-delete rules live in SYS_DEPENDENCY). */

CREATE TABLE AR_ACCT (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    NICKNAME            VARCHAR(40),
    NAME                VARCHAR(200),
    ADDRESS             BLOB SUB_TYPE TEXT,
    ADDRESS1            BLOB SUB_TYPE TEXT,
    ZIPCODE             VARCHAR(20),
    URL                 VARCHAR(200),
    PHONENO             VARCHAR(40),
    MOBILENO            VARCHAR(40),
    MSN                 VARCHAR(100),
    SKYPE               VARCHAR(100),
    EMAIL               VARCHAR(200),
    "GROUP"             VARCHAR(60),
    GRADE               VARCHAR(60),
    DISCTRATE           DOUBLE PRECISION,
    PRICENO             INTEGER,
    SYS_TAX_ID          INTEGER,
    SYS_TAX_ID_1        INTEGER,
    SYS_CURRENCY_ID     INTEGER,
    REMARKS             BLOB SUB_TYPE TEXT,
    CREATEDATE          DATE,
    VATID               VARCHAR(40),
    COUNTRYCODE         CHAR(2),
    CITY                VARCHAR(100),
    BUYERREF            VARCHAR(100),
    EINVOICE            INTEGER,
    NOREMINDERS         INTEGER DEFAULT 0            -- 1: payment reminders never go to this customer
);

CREATE TABLE AP_ACCT (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    NICKNAME            VARCHAR(40),
    NAME                VARCHAR(200),
    CONTACT             VARCHAR(100),
    ADDRESS             BLOB SUB_TYPE TEXT,
    ZIPCODE             VARCHAR(20),
    URL                 VARCHAR(200),
    PHONENO             VARCHAR(40),
    FAXNO               VARCHAR(40),
    MOBILENO            VARCHAR(40),
    MSN                 VARCHAR(100),
    EMAIL               VARCHAR(200),
    REMARKS             BLOB SUB_TYPE TEXT,
    CREATEDATE          DATE,
    VATID               VARCHAR(40),
    COUNTRYCODE         CHAR(2),
    CITY                VARCHAR(100)
);

CREATE TABLE IC_ITEM (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    ITEMNO              VARCHAR(40),
    NAME                VARCHAR(500),           -- copied into AR_TRANITEM.ITEMDESC
    UOM                 VARCHAR(20),
    FORM                VARCHAR(60),
    PRICE0              DOUBLE PRECISION,
    PRICE1              DOUBLE PRECISION,
    PRICE2              DOUBLE PRECISION,
    SYS_CURRENCY_ID     INTEGER,
    TAXABLE             INTEGER,
    REMARKS             BLOB SUB_TYPE TEXT,
    CREATEDATE          DATE,
    UNITCODE            VARCHAR(3)
);

CREATE TABLE IC_BATCHTYPE (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(100),
    FACTOR              INTEGER                 -- 1 goods in, -1 goods out
);

CREATE TABLE IC_BATCH (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    BATCHNO             VARCHAR(40),
    BATCHDATE           DATE,
    BATCHDESC           VARCHAR(200),
    IC_BATCHTYPE_ID     INTEGER,
    IC_BATCHTYPE_FACTOR INTEGER,
    AP_ACCT_ID          INTEGER,
    SYS_USER_ID         INTEGER,
    REMARKS             BLOB SUB_TYPE TEXT,
    SUPPLIERINVNO       VARCHAR(40),
    SYS_CURRENCY_ID     INTEGER,
    AMTGOODS            NUMERIC(18,4),
    AMTTAX              NUMERIC(18,4),
    AMTTOTAL            NUMERIC(18,4),
    EINVOICEFILE        VARCHAR(500)
);

CREATE TABLE IC_BATCHITEM (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    IC_BATCH_ID         INTEGER,
    LINE                INTEGER,
    IC_ITEM_ID          INTEGER,
    QTY                 DOUBLE PRECISION,
    ITEMDESC            VARCHAR(500),
    UNITCODE            VARCHAR(3),
    PRICE               DOUBLE PRECISION,
    AMOUNT              NUMERIC(18,4),
    VATCATEGORY         VARCHAR(2),
    TAXRATE             DOUBLE PRECISION
);

/* Reports take the first character of "ID.TNAME" as the type: one digit. */
CREATE TABLE AR_TRANTYPE (
    ID                  INTEGER NOT NULL PRIMARY KEY CHECK (ID BETWEEN 0 AND 9),
    TNAME               VARCHAR(60),
    FACTOR              INTEGER
);

CREATE TABLE AR_TRAN (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    INVOICENO           VARCHAR(40),
    INVOICEDATE         DATE,
    DUEDATE             DATE,
    AR_TRANTYPE_ID      INTEGER,
    AR_TRANTYPE_FACTOR  INTEGER,
    AR_ACCT_ID          INTEGER,
    SYS_CURRENCY_ID     INTEGER,
    XRATE               DOUBLE PRECISION,
    REF1                VARCHAR(100),
    REF2                VARCHAR(100),
    REF3                VARCHAR(100),
    SYS_TAX_ID          INTEGER,
    SYS_TAX_ID_1        INTEGER,
    TAXRATE             DOUBLE PRECISION,
    TAXRATE1            DOUBLE PRECISION,
    TAXINCLUSIVE        INTEGER,
    TERM                VARCHAR(60),
    SYS_USER_ID         INTEGER,
    REMARKS             BLOB SUB_TYPE TEXT,
    AMTGROSS            NUMERIC(18,4),
    AMTDISCT            NUMERIC(18,4),
    AMTGOODS            NUMERIC(18,4),
    AMTADD1             NUMERIC(18,4),
    AMTDEDUCT1          NUMERIC(18,4),
    AMTTAX              NUMERIC(18,4),
    AMTTAX1             NUMERIC(18,4),
    AMTTOTAL            NUMERIC(18,4),
    AMTPAID             NUMERIC(18,4),
    REMINDLEVEL         INTEGER,                     -- the last payment-reminder level sent (none: null)
    REMINDDATE          DATE                         -- the day it was put in the Outbox
);

CREATE TABLE AR_TRANITEM (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    AR_TRAN_ID          INTEGER,
    LINE                INTEGER,
    IC_ITEM_ID          INTEGER,
    IC_ITEM_ITEMNO      VARCHAR(40),
    ITEMDESC            VARCHAR(500),
    TAXABLE             INTEGER,
    QTY                 DOUBLE PRECISION,
    PRICE               DOUBLE PRECISION,
    DISCTRATE           DOUBLE PRECISION,
    AMOUNT              NUMERIC(18,4)
);

CREATE TABLE CB_ACCT (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    NAME                VARCHAR(200),
    OPENDATE            DATE,
    SYS_CURRENCY_ID     INTEGER,
    CONTACT             VARCHAR(100),
    ACCTNO              VARCHAR(60),
    PHONENO             VARCHAR(40),
    PASSWORDHINT        VARCHAR(200),
    BANK                VARCHAR(100),
    REMARKS             BLOB SUB_TYPE TEXT
);

/* TYPEID 3 marks the types the receipts window offers. */
CREATE TABLE CB_TRANTYPE (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(60),
    FACTOR              INTEGER,
    TYPEID              INTEGER
);

CREATE TABLE CB_TRAN (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    TRANNO              VARCHAR(40),
    CB_TRANTYPE_ID      INTEGER,
    CB_TRANTYPE_FACTOR  INTEGER,
    AR_ACCT_ID          INTEGER,
    AP_ACCT_ID          INTEGER,
    CB_ACCT_ID          INTEGER,
    TYPE1NOTE           VARCHAR(60),
    TRANDATE            DATE,
    TRANDESC            VARCHAR(200),
    SYS_CURRENCY_ID     INTEGER,
    XRATE               DOUBLE PRECISION,
    TRANAMT             NUMERIC(18,4),
    SYS_USER_ID         INTEGER,
    REMARKS             BLOB SUB_TYPE TEXT
);

CREATE TABLE CB_TRANITEM (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    CB_TRAN_ID          INTEGER,
    LINE                INTEGER,
    AR_TRAN_ID          INTEGER,
    ITEMDESC            VARCHAR(500),
    AMOUNT              NUMERIC(18,4)
);

/* ID 0 is the home currency; XRATE = home-currency units per unit. */
CREATE TABLE SYS_CURRENCY (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    CNAME               VARCHAR(60),
    SYMBLE              VARCHAR(10),
    XRATE               DOUBLE PRECISION,
    ISOCODE             CHAR(3)
);

CREATE TABLE SYS_TAX (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(60),
    RATE                DOUBLE PRECISION,
    INCLUSIVE           INTEGER,
    VATCATEGORY         VARCHAR(2),
    EXEMPTREASON        VARCHAR(200)
);
