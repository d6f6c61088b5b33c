-- What a read-only login role of a PostgreSQL catalogue may do: read every
-- table the pages show, nothing else. Its saves are refused by the server.
-- The role is the psql variable rolle, quoted as an identifier, as in
-- postgresql-grants.sql.

GRANT SELECT ON planeten, rassen, personen, klassen, raumschiffe, geschwister, ehepartner TO :"rolle";
GRANT SELECT ON aenderungen TO :"rolle";
