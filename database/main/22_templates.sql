/* Print templates. Positions and sizes are layout pixels (96 per inch). */

CREATE TABLE SO_DOTEMPLATE (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SYS_TREEVIEW_ID     INTEGER,                -- the template's own tree node
    NAME                VARCHAR(200),
    DOCTYPE             INTEGER,                -- 6 invoice, 8 receipt/payment, 4 none
    PAPERSIZE           VARCHAR(30),
    PAGE_WIDTH          INTEGER,
    PAGE_HEIGHT         INTEGER,
    ORIENTATION         INTEGER,
    HEADER_HEIGHT       INTEGER,
    FOOTER_HEIGHT       INTEGER,
    LINECOUNT           INTEGER,
    FILENAME            VARCHAR(500),
    PRINTIMG            INTEGER,
    MARGIN_TOP          INTEGER,
    MARGIN_LEFT         INTEGER
);

CREATE TABLE SO_DOTEMPLATEFIELD (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    SO_DOTEMPLATE_ID    INTEGER,
    GROUPNAME           VARCHAR(20),            -- Header, Detail, Footer
    ORDERINGROUP        INTEGER,
    TITLE               VARCHAR(200),
    DATASET             VARCHAR(20),            -- Tran_CDS, Item_CDS, Flag_CDS, other = computed
    DATATABLE           VARCHAR(40),
    DATAFIELD           VARCHAR(40),
    VISIBLE             INTEGER,
    SPACE               INTEGER,
    FONTNAME            VARCHAR(60),
    FONTSTYLE           VARCHAR(30),
    FONTCOLOR           VARCHAR(30),
    FONTSIZE            INTEGER,
    "LEFT"              INTEGER,
    TOP                 INTEGER,
    WIDTH               INTEGER,
    HEIGHT              INTEGER,
    WORDWRAP            INTEGER,
    RIGHTADJ            INTEGER,
    FORMATSTR           VARCHAR(50),
    SYS_OBJECT_ID       INTEGER,                -- set for user-defined fields only
    PRINTWITH           VARCHAR(200)            -- TITLE of the field of its band it prints with
);

/* Company details printed on documents: rows 0 (main), 1 and 2. */
CREATE TABLE SO_DOTEMPLATESETUP (
    ID                  INTEGER NOT NULL PRIMARY KEY,
    NAME                VARCHAR(200),
    ADDRESS             BLOB SUB_TYPE TEXT,
    ZIPCODE             VARCHAR(20),
    MOBILENO            VARCHAR(40),
    PHONENO             VARCHAR(40),
    NOTE1               VARCHAR(200),
    NOTE2               VARCHAR(200),
    REMARKS             BLOB SUB_TYPE TEXT,
    VATID               VARCHAR(40),            -- what an invoice must name of its seller
    REGNO               VARCHAR(60),
    IBAN                VARCHAR(40),
    BIC                 VARCHAR(20),
    EMAIL               VARCHAR(200),
    URL                 VARCHAR(200),
    COUNTRYCODE         CHAR(2),
    CITY                VARCHAR(100)
);
