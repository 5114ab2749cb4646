/* Fixed lists of the sales, purchase and money windows. */

/* Invoice types. 1 is the ordinary invoice, the only type receipts settle;
   IDs have one digit because reports read the type from "ID.TNAME". */
INSERT INTO AR_TRANTYPE (ID, TNAME, FACTOR) VALUES (1, 'Invoice', 1);
INSERT INTO AR_TRANTYPE (ID, TNAME, FACTOR) VALUES (2, 'Credit Note', -1);
INSERT INTO AR_TRANTYPE (ID, TNAME, FACTOR) VALUES (3, 'Quotation', 0);
INSERT INTO AR_TRANTYPE (ID, TNAME, FACTOR) VALUES (4, 'Pro-forma Invoice', 0);

/* Bank transaction types; the receipts window offers those with TYPEID 3. */
INSERT INTO CB_TRANTYPE (ID, NAME, FACTOR, TYPEID) VALUES (1, 'Receipt', 1, 3);
INSERT INTO CB_TRANTYPE (ID, NAME, FACTOR, TYPEID) VALUES (2, 'Payment', -1, 3);

/* Stock movements: FACTOR is the sign, 1 goods in, -1 goods out. */
INSERT INTO IC_BATCHTYPE (ID, NAME, FACTOR) VALUES (1, 'Purchase', 1);
INSERT INTO IC_BATCHTYPE (ID, NAME, FACTOR) VALUES (2, 'Return to Supplier', -1);
INSERT INTO IC_BATCHTYPE (ID, NAME, FACTOR) VALUES (3, 'Adjustment In', 1);
INSERT INTO IC_BATCHTYPE (ID, NAME, FACTOR) VALUES (4, 'Adjustment Out', -1);

/* Currencies: 0 is the home currency; XRATE = home-currency units per unit. */
INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE, ISOCODE) VALUES (0, 'US Dollar', '$', 1, 'USD');
INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE, ISOCODE) VALUES (1, 'Euro', '€', 1.08, 'EUR');
INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE, ISOCODE) VALUES (2, 'British Pound', '£', 1.27, 'GBP');
INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE, ISOCODE) VALUES (3, 'Chinese Yuan', '¥', 0.14, 'CNY');

/* Tax categories. 0 is "no tax" so that a record without a category still
   shows a name; INCLUSIVE 1 means prices include the tax. */
INSERT INTO SYS_TAX (ID, NAME, RATE, INCLUSIVE, VATCATEGORY, EXEMPTREASON) VALUES (0, 'No Tax', 0, 0, 'E', 'Exempt from VAT');
INSERT INTO SYS_TAX (ID, NAME, RATE, INCLUSIVE, VATCATEGORY) VALUES (1, 'GST 5%', 5, 0, 'S');
INSERT INTO SYS_TAX (ID, NAME, RATE, INCLUSIVE, VATCATEGORY) VALUES (2, 'PST 7%', 7, 0, 'S');
INSERT INTO SYS_TAX (ID, NAME, RATE, INCLUSIVE, VATCATEGORY) VALUES (3, 'VAT 20%', 20, 0, 'S');
INSERT INTO SYS_TAX (ID, NAME, RATE, INCLUSIVE, VATCATEGORY) VALUES (4, 'VAT 20% (prices incl. tax)', 20, 1, 'S');
