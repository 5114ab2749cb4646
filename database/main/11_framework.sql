/* Record-form framework: field metadata, folders, saved searches and mail
   filters, flags, cascading-delete rules. */

CREATE TABLE SYS_OBJECT (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    OBJECT              VARCHAR(40) NOT NULL,
    FIELD               VARCHAR(40) NOT NULL,
    TITLE               VARCHAR(100),
    VISIBLE             INTEGER,
    REQUIRED            INTEGER,
    READONLY            INTEGER,
    CTRLFLAG            INTEGER,
    FORMATSTR           VARCHAR(50),
    DEFAULTVAL          VARCHAR(100),
    LOOKUPTABLE         VARCHAR(40),
    RESULTFIELD         VARCHAR(200),
    ORDERBY             INTEGER,
    LOOKUPWIDTH         INTEGER,
    UDF                 INTEGER,
    UDFTYPE             INTEGER,
    UDFSIZE             INTEGER,
    UDFSIZEDECIMAL      INTEGER,
    UDFPRINT            INTEGER,
    UDFSHEETNO          INTEGER,
    UDFTABNO            INTEGER,
    UDFLEFT             INTEGER,
    UDFTOP              INTEGER,
    UDFWIDTH            INTEGER,
    UDFHEIGHT           INTEGER,
    CONSTRAINT UQ_SYS_OBJECT UNIQUE (OBJECT, FIELD)
);

/* Folders of every foldered table. The root of a table is its row with the
   smallest ID; roots carry PARENTID 0 (no folder has ID 0). */
CREATE TABLE SYS_TREEVIEW (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    PARENTID            INTEGER,
    TABLENAME           VARCHAR(40),
    CAPTION             VARCHAR(200),
    IMGINDEX            INTEGER,
    READONLY            INTEGER,
    SIBLINGORDER        INTEGER,
    ISNOTIFICATION      INTEGER,
    SITE_SYS_TREEVIEW_ID INTEGER
);

/* Saved searches of the record forms and, under TABLENAME 'SYS_MAILFILTER',
   the mail filters of the download. */
CREATE TABLE SYS_FILTER (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    TABLENAME           VARCHAR(40),
    NAME                VARCHAR(100),
    ENABLED             INTEGER,
    LOADORDER           INTEGER,
    FIELD1              VARCHAR(40),
    SIGN1               VARCHAR(20),
    VALUE1_VARCHAR      VARCHAR(500),
    VALUE1_INT          INTEGER,
    VALUE1_FLOAT        DOUBLE PRECISION,
    VALUE1_DATE         DATE,
    VALUE1_BOOLEAN      BOOLINT,
    ANDOR               VARCHAR(10),
    FIELD2              VARCHAR(40),
    SIGN2               VARCHAR(20),
    VALUE2_VARCHAR      VARCHAR(500),
    VALUE2_INT          INTEGER,
    VALUE2_FLOAT        DOUBLE PRECISION,
    VALUE2_DATE         DATE,
    VALUE2_BOOLEAN      BOOLINT,
    SYS_TREEVIEW_ID     INTEGER
);

CREATE TABLE SYS_TABLEFLAG (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    TABLENAME           VARCHAR(40),
    TITLE               VARCHAR(100),
    IMGID               INTEGER,
    IMGIDX              INTEGER,
    READONLY            INTEGER
);

CREATE TABLE SYS_DEPENDENCY (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    PTABLE              VARCHAR(40),
    TABLENAME           VARCHAR(40),
    TABLETITLE          VARCHAR(100),
    FKEYFIELD           VARCHAR(40),
    DELTYPE             INTEGER,
    FNAMEFIELD1         VARCHAR(40),
    FNAMETITLE1         VARCHAR(100),
    FNAMEWIDTH1         INTEGER,
    FNAMEFIELD2         VARCHAR(40),
    FNAMETITLE2         VARCHAR(100),
    FNAMEWIDTH2         INTEGER
);
