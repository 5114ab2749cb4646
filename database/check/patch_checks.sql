/* Assertions on a COPY of the built patch database (see main_checks.sql). */

SET TERM ^ ;

EXECUTE BLOCK AS
    DECLARE N INTEGER;
    DECLARE I INTEGER;
BEGIN
    /* Every shipped batch has a version and commands (a new main database's
       version is at least the newest, so it has nothing to upgrade). */
    SELECT COUNT(*) FROM BATCH B WHERE B.VERSION IS NULL
        OR NOT EXISTS (SELECT 1 FROM BATCH_ITEM I WHERE I.BATCH_ID = B.ID AND I.COMMAND IS NOT NULL) INTO :N;
    IF (N <> 0) THEN EXCEPTION CHECK_FAILED 'a shipped batch has no version or no commands';

    /* The login's patch query runs, and finds newer batches only. */
    INSERT INTO BATCH (VERSION, DESCRIPTION) VALUES (DATE '2026-02-01', 'test') RETURNING ID INTO :I;
    IF (I IS NULL) THEN EXCEPTION CHECK_FAILED 'BATCH got no ID';
    INSERT INTO BATCH_ITEM (BATCH_ID, COMMAND) VALUES (:I, 'ALTER TABLE AR_ACCT ADD X VARCHAR(10)');
    INSERT INTO BATCH_ITEM (BATCH_ID, COMMAND) VALUES (:I, 'UPDATE SYS SET VERSION = DATE ''2026-02-01''');
    SELECT COUNT(*) FROM (SELECT B.VERSION,B.DESCRIPTION,I.COMMAND FROM BATCH B,BATCH_ITEM I
        WHERE B.ID=I.BATCH_ID AND B.VERSION>DATE '2026-01-01' AND B.ID=:I ORDER BY B.VERSION) INTO :N;
    IF (N <> 2) THEN EXCEPTION CHECK_FAILED 'patch query found ' || N || ' items, expected 2';
    SELECT COUNT(*) FROM (SELECT B.VERSION,B.DESCRIPTION,I.COMMAND FROM BATCH B,BATCH_ITEM I
        WHERE B.ID=I.BATCH_ID AND B.VERSION>DATE '2026-02-01' AND B.ID=:I ORDER BY B.VERSION) INTO :N;
    IF (N <> 0) THEN EXCEPTION CHECK_FAILED 'patch query found items not newer than the version';
END^

SET TERM ; ^
