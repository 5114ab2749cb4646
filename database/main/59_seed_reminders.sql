/* Payment reminders: three levels with their mail templates, the captions
   the reminder run fills, the customer's and the invoice's columns, and the
   timer of the reminder job. */

INSERT INTO SYS_OBJECT (OBJECT, FIELD, TITLE, VISIBLE, REQUIRED, READONLY, CTRLFLAG, FORMATSTR, DEFAULTVAL, LOOKUPTABLE, RESULTFIELD, ORDERBY, LOOKUPWIDTH, UDF)
    VALUES ('AR_ACCT', 'NOREMINDERS', 'No Reminders', 0, 0, 0, 0, NULL, '0', NULL, NULL, 0, 60, 0);
INSERT INTO SYS_OBJECT (OBJECT, FIELD, TITLE, VISIBLE, REQUIRED, READONLY, CTRLFLAG, FORMATSTR, DEFAULTVAL, LOOKUPTABLE, RESULTFIELD, ORDERBY, LOOKUPWIDTH, UDF)
    VALUES ('AR_TRAN', 'REMINDLEVEL', 'Reminder Level', 0, 0, 1, 0, NULL, NULL, NULL, NULL, 0, 60, 0);
INSERT INTO SYS_OBJECT (OBJECT, FIELD, TITLE, VISIBLE, REQUIRED, READONLY, CTRLFLAG, FORMATSTR, DEFAULTVAL, LOOKUPTABLE, RESULTFIELD, ORDERBY, LOOKUPWIDTH, UDF)
    VALUES ('AR_TRAN', 'REMINDDATE', 'Reminded On', 0, 0, 1, 0, NULL, NULL, NULL, NULL, 0, 100, 0);

/* Filled by the reminder run after the merge: the invoices the reminder is
   about (one line each) and their open total. Listed as computed values so
   the template editor offers and colours them. */
INSERT INTO SYS_MAILMERGE (TABLENAME, CAPTION, KEYFIELD, VALFIELD, LOADORDER, NEEDLOOKUP, LOOKUPTABLE, LOOKUPKEYFIELD, LOOKUPVALFIELD, MULTILINE, FORMATSTR)
    VALUES ('SYS_FUNC', '[Reminder.Invoices]', NULL, NULL, 4, 0, NULL, NULL, NULL, 0, NULL);
INSERT INTO SYS_MAILMERGE (TABLENAME, CAPTION, KEYFIELD, VALFIELD, LOADORDER, NEEDLOOKUP, LOOKUPTABLE, LOOKUPKEYFIELD, LOOKUPVALFIELD, MULTILINE, FORMATSTR)
    VALUES ('SYS_FUNC', '[Reminder.Total]', NULL, NULL, 5, 0, NULL, NULL, NULL, 0, NULL);

INSERT INTO SYS_MAILTEMPLATE (ID, SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, SUBJECT, BODY)
VALUES (371, 374, 47, 'A friendly reminder from [店铺名称]',
'Dear [Customer.Name],

This is a friendly reminder that the following invoices are past their due date:

[Reminder.Invoices]
Open in total: [Reminder.Total]

Perhaps the payment has simply been overlooked. If you have already paid,
please ignore this mail. Your statement of account is attached.

Kind regards,
[Sender]
[Send Date]');

INSERT INTO SYS_MAILTEMPLATE (ID, SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, SUBJECT, BODY)
VALUES (372, 375, 47, 'Second reminder: overdue invoices - [店铺名称]',
'Dear [Customer.Name],

We wrote to you before about the following invoices, which are still open:

[Reminder.Invoices]
Open in total: [Reminder.Total]

Please arrange the payment within the next seven days. If there is a problem
with any of these invoices, reply to this mail so that we can sort it out.
Your statement of account is attached.

Kind regards,
[Sender]
[Send Date]');

INSERT INTO SYS_MAILTEMPLATE (ID, SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, SUBJECT, BODY)
VALUES (373, 376, 47, 'Final reminder: payment overdue - [店铺名称]',
'Dear [Customer.Name],

Despite our earlier reminders the following invoices are still unpaid:

[Reminder.Invoices]
Open in total: [Reminder.Total]

This is our final reminder. Unless the amount reaches us within seven days we
will have to stop further deliveries and take the matter further.
Your statement of account is attached.

Kind regards,
[Sender]
[Send Date]');

INSERT INTO SYS_REMINDER (ID, NAME, DAYS, SYS_MAILTEMPLATE_ID) VALUES (1, 'Friendly reminder', 7, 371);
INSERT INTO SYS_REMINDER (ID, NAME, DAYS, SYS_MAILTEMPLATE_ID) VALUES (2, 'Second reminder', 21, 372);
INSERT INTO SYS_REMINDER (ID, NAME, DAYS, SYS_MAILTEMPLATE_ID) VALUES (3, 'Final reminder', 45, 373);

/* Job 5 of the mail worker; like the others it starts only when asked. */
INSERT INTO SYS_TIMER (ID, NAME, AUTOSTART, INTERVAL, RUNNO, SYS_TREEVIEW_ID) VALUES (5, '付款提醒', 0, 1440, 0, 397);
