/* Domains used by user-defined fields: the field engine adds lookup columns
   as ID and check-box columns as BOOLINT. */

CREATE DOMAIN ID AS INTEGER;

-- Firebird 3 reserves BOOLEAN as a native type, so 0/1 flags use this domain.
CREATE DOMAIN BOOLINT AS SMALLINT CHECK (VALUE IS NULL OR VALUE IN (0, 1));

/* Raised by the guard triggers of the single-row settings table SYS. */
CREATE EXCEPTION E_SYS_SINGLE_ROW 'Table SYS must keep exactly one row (ID = 1).';
