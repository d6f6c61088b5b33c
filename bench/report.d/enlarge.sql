-- Generated rows that enlarge the demo catalogue to the size the speed figures
-- are taken at: 1,000 persons (the 38 of the demo and 962 more) and 1,000
-- planets (12 and 988), so the search lists and the edit form's four person
-- lists are as long as a working archive's. One standard SQL text for SQLite
-- and PostgreSQL, loaded after the demo catalogue by a user who owns the
-- tables. Numbers start at 1001, clear of the demo's and the sentinels'.
--
-- Persons alternate male (odd) and female (even); the first 200 are parents
-- of the rest, pairs are siblings both ways, and every fourth couple is
-- married, so a generated person's detail page has every kind of link.

INSERT INTO planeten (planet_id, bezeichnung, klasse, quadrant, klima, monde)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 988)
SELECT 1000 + i,
       CASE i % 6 WHEN 0 THEN 'Kepler ' WHEN 1 THEN 'Ödland ' WHEN 2 THEN 'Nebelmark '
                  WHEN 3 THEN 'Vega ' WHEN 4 THEN 'Sturmhöhe ' ELSE 'Tau ' END || i,
       CASE i % 5 WHEN 0 THEN 'M' WHEN 1 THEN 'L' WHEN 2 THEN 'J' WHEN 3 THEN 'Y' ELSE 'H' END,
       CASE i % 5 WHEN 0 THEN 'A' WHEN 1 THEN 'B' WHEN 2 THEN 'C' WHEN 3 THEN 'D' ELSE NULL END,
       CASE i % 4 WHEN 0 THEN 'gemäßigt' WHEN 1 THEN 'Wüste' WHEN 2 THEN 'arktisch' ELSE NULL END,
       i % 9
FROM n;

INSERT INTO personen (person_no, name, vorname, rasse1, rasse2, geschlecht, geburtsdatum,
                      todesdatum, rang, taetigkeit, vater, mutter, familienstand, bemerkung)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 962)
SELECT 1000 + i,
       CASE i % 8 WHEN 0 THEN 'Müller' WHEN 1 THEN 'Schröder' WHEN 2 THEN 'Vossberg'
                  WHEN 3 THEN 'Kaltenbach' WHEN 4 THEN 'Öztürk' WHEN 5 THEN 'Lindqvist'
                  WHEN 6 THEN 'Sel''Tarin' ELSE 'Weißhaupt' END,
       CASE i % 2 WHEN 1 THEN 'Arvid ' ELSE 'Jördis ' END || i,
       i % 8 + 1,
       CASE WHEN i % 10 = 0 THEN i % 7 + 1 ELSE 100 END,
       CASE i % 2 WHEN 1 THEN 'm' ELSE 'w' END,
       CASE WHEN i % 28 < 9 THEN '0' ELSE '' END || (i % 28 + 1) || '.'
         || CASE WHEN i % 12 < 9 THEN '0' ELSE '' END || (i % 12 + 1) || '.' || (2280 + i % 80),
       CASE WHEN i % 17 = 0 THEN '01.01.' || (2360 + i % 20) ELSE NULL END,
       CASE i % 5 WHEN 0 THEN 'Captain' WHEN 1 THEN 'Leutnant' WHEN 2 THEN 'Fähnrich' ELSE NULL END,
       CASE i % 4 WHEN 0 THEN 'Navigatorin' WHEN 1 THEN 'Händler' WHEN 2 THEN 'Ärztin' ELSE 'Pilot' END,
       100, 100,
       CASE i % 3 WHEN 0 THEN 'h' WHEN 1 THEN 'l' ELSE 's' END,
       CASE WHEN i % 9 = 0 THEN 'erzeugt für die Messung' ELSE NULL END
FROM n;

-- Parents: persons after the first 200 are children of one of the first 100 couples.
UPDATE personen
   SET vater  = 1001 + ((person_no - 1201) % 100) * 2,
       mutter = 1002 + ((person_no - 1201) % 100) * 2
 WHERE person_no > 1200;

INSERT INTO geschwister (person_no, brusch)
SELECT person_no, person_no + 1 FROM personen WHERE person_no > 1200 AND person_no % 2 = 1
 AND person_no + 1 <= 1962
UNION ALL
SELECT person_no + 1, person_no FROM personen WHERE person_no > 1200 AND person_no % 2 = 1
 AND person_no + 1 <= 1962;

INSERT INTO ehepartner (person_no, partner)
SELECT person_no, person_no + 1 FROM personen WHERE person_no BETWEEN 1001 AND 1200 AND person_no % 8 = 1
UNION ALL
SELECT person_no + 1, person_no FROM personen WHERE person_no BETWEEN 1001 AND 1200 AND person_no % 8 = 1;
