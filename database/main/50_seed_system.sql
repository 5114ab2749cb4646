/* System rows: settings, administrator, numbering, tips, help, dictionaries. */

/* VERSION is the schema version the patch check compares batches with.
   SO_DOTEMPLATE_ID names the company-details row documents print (0). */
INSERT INTO SYS (ID, VERSION, SO_DOTEMPLATE_ID, MULTITAX, PROGNAME, URL_MAIN)
VALUES (1, DATE '2026-12-14', 0, 0, 'Invoice 1.0', '');

/* The administrator: ID 0, no password until one is set, enabled (2). */
INSERT INTO SYS_USER (ID, CODE, NAME, PASSWD, DISABLED, SHOWTIP, SYS_TIP_ID, LOGINS)
VALUES (0, 'ADMIN', 'Administrator', '', 2, 1, 1, 0);


/* Document numbering, one row per numbered table and per table with
   user-defined pages. Numbers are PREFIX0 + running number of DIGIT digits;
   PREFIX0DATE 1 would insert the date (yyyymmdd) after the prefix. */
INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0,
    UDF1, UDF2, UDF3, UDF4, UDF5, UDF1NAME, UDF2NAME, UDF3NAME, UDF4NAME, UDF5NAME)
VALUES (1, 'AR_TRAN', 'INVOICENO', '6', 'INV', 0, 1,
    0, 0, 0, 0, 0, 'More Details', 'Delivery', 'Notes', 'Custom 4', 'Custom 5');
INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0,
    UDF1, UDF2, UDF3, UDF4, UDF5, UDF1NAME, UDF2NAME, UDF3NAME, UDF4NAME, UDF5NAME)
VALUES (2, 'IC_BATCH', 'BATCHNO', '6', 'P', 0, 1,
    0, 0, 0, 0, 0, 'More Details', 'Shipping', 'Notes', 'Custom 4', 'Custom 5');
INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0,
    UDF1, UDF2, UDF3, UDF4, UDF5, UDF1NAME, UDF2NAME, UDF3NAME, UDF4NAME, UDF5NAME)
VALUES (3, 'AR_ACCT', 'NICKNAME', '5', 'C', 0, 1,
    0, 0, 0, 0, 0, 'More Details', 'Preferences', 'Notes', 'Custom 4', 'Custom 5');
INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0,
    UDF1, UDF2, UDF3, UDF4, UDF5, UDF1NAME, UDF2NAME, UDF3NAME, UDF4NAME, UDF5NAME)
VALUES (4, 'AP_ACCT', 'NICKNAME', '5', 'S', 0, 1,
    0, 0, 0, 0, 0, 'More Details', 'Terms', 'Notes', 'Custom 4', 'Custom 5');
INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0,
    UDF1, UDF2, UDF3, UDF4, UDF5, UDF1NAME, UDF2NAME, UDF3NAME, UDF4NAME, UDF5NAME)
VALUES (5, 'IC_ITEM', 'ITEMNO', '5', 'ITEM', 0, 1,
    0, 0, 0, 0, 0, 'More Details', 'Features', 'Notes', 'Custom 4', 'Custom 5');
INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0,
    UDF1, UDF2, UDF3, UDF4, UDF5, UDF1NAME, UDF2NAME, UDF3NAME, UDF4NAME, UDF5NAME)
VALUES (6, 'CB_TRAN', 'TRANNO', '6', 'R', 0, 1,
    0, 0, 0, 0, 0, 'More Details', 'Notes', 'Custom 3', 'Custom 4', 'Custom 5');
/* Banks are not numbered (AUTOSET0 0); the row carries their user-defined pages. */
INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0,
    UDF1, UDF2, UDF3, UDF4, UDF5, UDF1NAME, UDF2NAME, UDF3NAME, UDF4NAME, UDF5NAME)
VALUES (7, 'CB_ACCT', NULL, NULL, NULL, 0, 0,
    0, 0, 0, 0, 0, 'More Details', 'Notes', 'Custom 3', 'Custom 4', 'Custom 5');


/* Tips of the day, shown in ID order. */
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (1, 'Welcome',
'The folder tree on the left groups the records of every window. Right-click a folder to create, rename or delete sub folders, and use "Move to Folder" in the list menu to file records.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (2, 'Quick add while invoicing',
'Need a customer or product that does not exist yet? Press the new button beside the lookup box on the invoice: the record is created, numbered and picked in one step.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (3, 'Select several records',
'Hold Ctrl while clicking to select several records in a list. Printing, mail merge, flags and "Move to Folder" then work on all selected records at once.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (4, 'Search your own way',
'"Self-defined Search" in the navigation pane finds records across all folders with one or two conditions. Save a search under a name to run it again later.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (5, 'Invoice numbers',
'Invoice numbers are assigned automatically. Change the prefix and the number of digits in Systems > Options > General.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (6, 'Design your invoice',
'Sales > Templates lets you drag the fields of an invoice or receipt to where your stationery needs them, change fonts and add a background picture.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (7, 'Mail merge',
'Right-click invoices or customers and choose a mail template: the mail is filled with the record''s data, and invoices can be attached as PDF files.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (8, 'Your own fields',
'The administrator can add fields of his own to customers, products, invoices and more with "Design Fields". They appear in lists, searches, templates and mail merge.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (9, 'Flags',
'Mark records with coloured flags from the list menu "Set Flag" to keep track of what needs attention.');
INSERT INTO SYS_TIP (ID, SUBJECT, MSG) VALUES (10, 'Column layout',
'Drag column titles to reorder them, tick columns in "Data Columns Option" to show or hide them, and click a title to sort. Each user keeps his own layout.');


/* Help rows. TABLENAME 'SYS', IDs 1 to 8: welcome-page notices (overwritten
   by the notices download; a URL that is a page name opens the shipped user
   guide). Other rows: how-to menus, URL = a page of the guide (help/). */
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (1, 'SYS', 'Welcome to Invoice 1.0', 'index.html', DATE '2026-01-01', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (2, 'SYS', 'Getting started in five minutes', 'getting-started.html', DATE '2025-12-20', 2);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (3, 'SYS', 'Designing your own invoice layout', 'print-templates.html', DATE '2025-12-15', 3);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (4, 'SYS', 'Setting up mail accounts', 'mail-accounts.html', DATE '2025-12-10', 4);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (5, 'SYS', 'Working with several currencies', 'options.html#currencies', DATE '2025-12-05', 5);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (6, 'SYS', 'Two taxes on one invoice', 'invoices.html#taxes', DATE '2025-12-01', 6);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (7, 'SYS', 'Backing up your data', 'backup.html', DATE '2025-11-25', 7);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, CREATEDATE, SORTORDER)
VALUES (8, 'SYS', 'Contact support', 'index.html#support', DATE '2025-11-20', 8);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (101, 'SYS_DEFAULT', 'Getting started', 'getting-started.html', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (102, 'SYS_DEFAULT', 'Company details and taxes', 'options.html', 2);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (103, 'SYS_DEFAULT', 'Users and access rights', 'users.html', 3);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (111, 'AR_ACCT', 'How to add a customer', 'customers.html#add', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (112, 'AR_ACCT', 'How to set default taxes and prices', 'customers.html#defaults', 2);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (113, 'AR_ACCT', 'How to mail customers', 'mail-merge.html#customers', 3);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (121, 'AP_ACCT', 'How to add a supplier', 'suppliers.html#add', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (122, 'AP_ACCT', 'How to mail suppliers', 'mail-merge.html#suppliers', 2);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (131, 'IC_ITEM', 'How to add a product', 'products.html#add', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (132, 'IC_ITEM', 'How to use price levels', 'products.html#prices', 2);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (141, 'IC_BATCH', 'How to record a purchase', 'purchases.html#add', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (142, 'IC_BATCH', 'How to adjust stock', 'purchases.html#adjust', 2);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (151, 'AR_TRAN', 'How to issue an invoice', 'invoices.html#add', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (152, 'AR_TRAN', 'How to print or save an invoice as PDF', 'invoices.html#print', 2);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (153, 'AR_TRAN', 'How to mail an invoice', 'invoices.html#mail', 3);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (154, 'AR_TRAN', 'How taxes are calculated', 'invoices.html#taxes', 4);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (161, 'CB_ACCT', 'How to add a bank account', 'banks.html#add', 1);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (171, 'CB_TRAN', 'How to record a receipt', 'receipts.html#receipt', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (172, 'CB_TRAN', 'How to record a payment', 'receipts.html#payment', 2);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (181, 'SYS_MAIL', 'How to download and send mails', 'mail.html#download', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (182, 'SYS_MAIL', 'How to sort mails with filters', 'mail.html#filters', 2);

INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (191, 'SYS_MAILTEMPLATE', 'How to write a mail template', 'mail-templates.html', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (201, 'SO_DOTEMPLATE', 'How to design a print template', 'print-templates.html', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (211, 'SYS_TIMER', 'How to run mail jobs automatically', 'timers.html', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (221, 'SYS_USER', 'How to add users and set their rights', 'users.html', 1);
INSERT INTO SYS_HELP (ID, TABLENAME, CAPTION, URL, SORTORDER) VALUES (231, 'SYS_USER_TODO', 'How to keep a to-do list', 'todo.html', 1);


/* Dictionaries: the pick list of each column shown with a dictionary box.
   IDs stay below 100; dictionaries of user-defined fields get keys from the
   generator plus 100. */
INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (1, 'Customer Groups', 'AR_ACCT', 'GROUP');
INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (2, 'Customer Grades', 'AR_ACCT', 'GRADE');
INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (3, 'Units of Measure', 'IC_ITEM', 'UOM');
INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (4, 'Product Forms', 'IC_ITEM', 'FORM');
INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (5, 'Payment Terms', 'AR_TRAN', 'TERM');
INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (6, 'Banks', 'CB_ACCT', 'BANK');
INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (7, 'Payment Methods', 'CB_TRAN', 'TYPE1NOTE');

INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (1, 'Retail');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (1, 'Wholesale');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (1, 'Distributor');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (1, 'Online');

INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (2, 'A');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (2, 'B');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (2, 'C');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (2, 'VIP');

INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (3, 'pcs');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (3, 'box');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (3, 'set');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (3, 'kg');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (3, 'm');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (3, 'hour');

INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (4, 'Boxed');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (4, 'Bulk');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (4, 'Digital');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (4, 'Service');

INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (5, 'Due on receipt');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (5, 'Net 7 days');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (5, 'Net 15 days');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (5, 'Net 30 days');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (5, 'Net 60 days');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (5, 'Cash on delivery');

INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (6, 'Bank of America');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (6, 'HSBC');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (6, 'Barclays');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (6, 'Bank of China');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (6, 'Cash');

INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (7, 'Cash');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (7, 'Cheque');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (7, 'Bank Transfer');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (7, 'Credit Card');
INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (7, 'PayPal');
