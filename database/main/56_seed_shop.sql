/* Shop orders: delivery types. Orders, deliveries and shops themselves are
   brought in from outside; the mail-assistant rules may filter by type. */
INSERT INTO SO_DOTYPE (ID, NAME) VALUES (1, 'Post');
INSERT INTO SO_DOTYPE (ID, NAME) VALUES (2, 'Courier');
INSERT INTO SO_DOTYPE (ID, NAME) VALUES (3, 'Pick-up');
