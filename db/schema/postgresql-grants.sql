-- What a login role of a PostgreSQL catalogue may do: read every table, and
-- write the persons and planets with their sibling and spouse links, which the
-- pages save. Races, ships and ship classes are read-only on the site.
-- The role is the psql variable rolle, quoted as an identifier; the test
-- fixture puts the quoted name in the same place.

GRANT SELECT ON planeten, rassen, personen, klassen, raumschiffe, geschwister, ehepartner TO :"rolle";
GRANT INSERT, UPDATE, DELETE ON personen, planeten, geschwister, ehepartner TO :"rolle";
-- The change history: rows are added by the saves, never changed or removed.
GRANT SELECT, INSERT ON aenderungen TO :"rolle";
