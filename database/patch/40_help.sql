/* The welcome-page notices of older books pointed at a web site that does not
   exist; they open pages of the user guide shipped with the program now. Only
   rows still holding the old address change (a downloaded notice stays). */
INSERT INTO BATCH (ID, VERSION, DESCRIPTION) VALUES (3900, DATE '2026-12-09', 'Notices open the shipped user guide');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39000, 3900, 'UPDATE SYS_HELP SET URL=''index.html'' WHERE ID=1 AND URL=''https://example.com/invoice/news/welcome''');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39001, 3900, 'UPDATE SYS_HELP SET URL=''getting-started.html'' WHERE ID=2 AND URL=''https://example.com/invoice/news/getting-started''');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39002, 3900, 'UPDATE SYS_HELP SET URL=''print-templates.html'' WHERE ID=3 AND URL=''https://example.com/invoice/news/templates''');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39003, 3900, 'UPDATE SYS_HELP SET URL=''mail-accounts.html'' WHERE ID=4 AND URL=''https://example.com/invoice/news/mail-accounts''');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39004, 3900, 'UPDATE SYS_HELP SET URL=''options.html#currencies'' WHERE ID=5 AND URL=''https://example.com/invoice/news/currencies''');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39005, 3900, 'UPDATE SYS_HELP SET URL=''invoices.html#taxes'' WHERE ID=6 AND URL=''https://example.com/invoice/news/multi-tax''');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39006, 3900, 'UPDATE SYS_HELP SET URL=''backup.html'' WHERE ID=7 AND URL=''https://example.com/invoice/news/backup''');
INSERT INTO BATCH_ITEM (ID, BATCH_ID, COMMAND) VALUES (39007, 3900, 'UPDATE SYS_HELP SET URL=''index.html#support'' WHERE ID=8 AND URL=''https://example.com/invoice/support''');
