/* PY(S): phonetic initials of a text, used by the lookup window's pinyin
   search (SELECT ID,NAME,PY(NAME) FROM ...).
   - ASCII letters and digits pass through, upper-cased.
   - A Chinese character of GB2312 level 1 (codes B0A1..D7F9, ordered by
     pinyin) gives the initial of its reading, found by the code ranges below.
   - Everything else is dropped: punctuation, blanks, GB2312 level-2
     characters (ordered by radical, no range table possible) and characters
     that GB2312 cannot hold at all.
   NULL in gives NULL out.
   The text is converted to GB2312 bytes once and the bytes are walked
   (ASCII is one byte, a GB2312 character two bytes of A1..FE). Only when some
   character has no GB2312 form is the text converted character by character,
   dropping those: each guarded conversion costs a savepoint. */

SET TERM ^ ;

CREATE FUNCTION PY (S VARCHAR(2000)) RETURNS VARCHAR(2000) DETERMINISTIC
AS
    DECLARE GB VARCHAR(4000) CHARACTER SET OCTETS;
    DECLARE C VARCHAR(1);
    DECLARE I INTEGER;
    DECLARE N INTEGER;
    DECLARE B INTEGER;
    DECLARE CODE INTEGER;
    DECLARE R VARCHAR(2000) = '';
BEGIN
    IF (S IS NULL) THEN
        RETURN NULL;

    GB = NULL;
    BEGIN
        GB = CAST(CAST(S AS VARCHAR(2000) CHARACTER SET GB_2312) AS VARCHAR(4000) CHARACTER SET OCTETS);
        WHEN ANY DO
            GB = NULL;
    END
    IF (GB IS NULL) THEN
    BEGIN
        GB = '';
        N = CHAR_LENGTH(S);
        I = 1;
        WHILE (I <= N) DO
        BEGIN
            C = SUBSTRING(S FROM I FOR 1);
            BEGIN
                GB = GB || CAST(CAST(C AS VARCHAR(1) CHARACTER SET GB_2312) AS VARCHAR(4) CHARACTER SET OCTETS);
                WHEN ANY DO
                    C = NULL;   -- no GB2312 form: drop the character
            END
            I = I + 1;
        END
    END

    N = OCTET_LENGTH(GB);
    I = 1;
    WHILE (I <= N) DO
    BEGIN
        B = ASCII_VAL(SUBSTRING(GB FROM I FOR 1));
        IF (B < 128) THEN
        BEGIN
            /* ASCII: keep letters and digits only. */
            IF (B BETWEEN 97 AND 122) THEN
                R = R || ASCII_CHAR(B - 32);
            ELSE IF ((B BETWEEN 65 AND 90) OR (B BETWEEN 48 AND 57)) THEN
                R = R || ASCII_CHAR(B);
            I = I + 1;
        END
        ELSE
        BEGIN
            IF (I = N) THEN
                LEAVE;
            CODE = B * 256 + ASCII_VAL(SUBSTRING(GB FROM I + 1 FOR 1));
            /* The CASE is CHAR(1): TRIM turns its '' (padded to a blank) back into ''. */
            R = R || TRIM(CASE
                WHEN CODE < 45217 THEN ''       -- below B0A1: symbols, not level 1
                WHEN CODE < 45253 THEN 'A'      -- B0A1
                WHEN CODE < 45761 THEN 'B'      -- B0C5
                WHEN CODE < 46318 THEN 'C'      -- B2C1
                WHEN CODE < 46826 THEN 'D'      -- B4EE
                WHEN CODE < 47010 THEN 'E'      -- B6EA
                WHEN CODE < 47297 THEN 'F'      -- B7A2
                WHEN CODE < 47614 THEN 'G'      -- B8C1
                WHEN CODE < 48119 THEN 'H'      -- B9FE
                WHEN CODE < 49062 THEN 'J'      -- BBF7
                WHEN CODE < 49324 THEN 'K'      -- BFA6
                WHEN CODE < 49896 THEN 'L'      -- C0AC
                WHEN CODE < 50371 THEN 'M'      -- C2E8
                WHEN CODE < 50614 THEN 'N'      -- C4C3
                WHEN CODE < 50622 THEN 'O'      -- C5B6
                WHEN CODE < 50906 THEN 'P'      -- C5BE
                WHEN CODE < 51387 THEN 'Q'      -- C6DA
                WHEN CODE < 51446 THEN 'R'      -- C8BB
                WHEN CODE < 52218 THEN 'S'      -- C8F6
                WHEN CODE < 52698 THEN 'T'      -- CBFA
                WHEN CODE < 52980 THEN 'W'      -- CDDA
                WHEN CODE < 53689 THEN 'X'      -- CEF4
                WHEN CODE < 54481 THEN 'Y'      -- D1B9
                WHEN CODE <= 55289 THEN 'Z'     -- D4D1..D7F9
                ELSE ''                         -- level 2 and beyond
            END);
            I = I + 2;
        END
    END
    RETURN R;
END^

SET TERM ; ^
