/* System and administration tables.
   Flags are INTEGER 0/1 (SYS_USER.DISABLED: 1 disabled, 2 enabled).
   Table-name columns are VARCHAR(40): Firebird 3 identifiers are at most 31. */

/* Settings: exactly one row, ID 1. The key service selects GEN_ID(...) FROM SYS,
   so a second row would make every generator advance twice. */
CREATE TABLE SYS (
    ID                  INTEGER NOT NULL PRIMARY KEY CHECK (ID = 1),
    VERSION             DATE,
    SO_DOTEMPLATE_ID    INTEGER,
    MULTITAX            INTEGER,
    PROGNAME            VARCHAR(100),
    URL_MAIN            VARCHAR(200)
);

CREATE TABLE SYS_USER (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    CODE                VARCHAR(30) NOT NULL UNIQUE,
    NAME                VARCHAR(100),
    PASSWD              VARCHAR(255),           -- argon2id hash string, '' = none
    DISABLED            INTEGER,
    REMARKS             BLOB SUB_TYPE TEXT,
    SHOWTIP             INTEGER,
    SYS_TIP_ID          INTEGER,
    LASTDATE            DATE,
    LASTTIME            TIME,
    LOGINS              INTEGER
);

CREATE TABLE SYS_USER_ACCESS (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_USER_ID         INTEGER,
    "LEVEL"             INTEGER,
    "ACTION"            VARCHAR(100),
    VISIBLE             INTEGER
);

CREATE TABLE SYS_USER_TODO (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_USER_ID         INTEGER,
    SYS_TREEVIEW_ID     INTEGER,
    SYS_TABLEFLAG_ID    INTEGER,
    SUBJECT             VARCHAR(200),
    DUEDATE             DATE,
    CONTENT             BLOB SUB_TYPE TEXT,
    CREATEDATE          DATE
);

CREATE TABLE SYS_TIP (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SUBJECT             VARCHAR(200),
    MSG                 BLOB SUB_TYPE TEXT
);

CREATE TABLE SYS_HELP (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    TABLENAME           VARCHAR(40),
    CAPTION             VARCHAR(200),
    URL                 VARCHAR(500),
    CREATEDATE          DATE,
    SORTORDER           INTEGER
);

/* Document numbering and user-defined tab pages, one row per table. */
CREATE TABLE SYS_TABLENO (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    TABLENAME           VARCHAR(40) NOT NULL UNIQUE,
    FIELD               VARCHAR(40),
    DIGIT               VARCHAR(10),
    PREFIX0             VARCHAR(30),
    PREFIX0DATE         INTEGER,
    AUTOSET0            INTEGER,
    UDF1                INTEGER,
    UDF2                INTEGER,
    UDF3                INTEGER,
    UDF4                INTEGER,
    UDF5                INTEGER,
    UDF1NAME            VARCHAR(50),
    UDF2NAME            VARCHAR(50),
    UDF3NAME            VARCHAR(50),
    UDF4NAME            VARCHAR(50),
    UDF5NAME            VARCHAR(50)
);

/* Running-number counters: one per table and full prefix (date part included). */
CREATE TABLE SYS_NO (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    TABLENAME           VARCHAR(40) NOT NULL,
    PREFIX              VARCHAR(60) NOT NULL,
    RUNNO               INTEGER,
    CONSTRAINT UQ_SYS_NO UNIQUE (TABLENAME, PREFIX)
);

CREATE TABLE SYS_DICT (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(200),
    TABLENAME           VARCHAR(40),
    FIELD               VARCHAR(40)
);

CREATE TABLE SYS_DICTVAL (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    DICTID              INTEGER NOT NULL,
    DICTVAL             VARCHAR(200)
);

SET TERM ^ ;

CREATE TRIGGER SYS_BD FOR SYS ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
    EXCEPTION E_SYS_SINGLE_ROW;
END^

SET TERM ; ^
