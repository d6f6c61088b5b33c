-- The tables of the Qorn catalogue on SQLite, the embedded default.
--
-- Kinds of column: ids and counts are INTEGER, measures REAL, text and
-- one-letter codes TEXT. STRICT tables refuse a value of the wrong kind, as a
-- server with typed columns does. Names sort by bytes (SQLite's BINARY
-- collation), as they do on PostgreSQL with the C collation.
--
-- References. Every link between the tables is a foreign key, checked at the
-- end of each statement (the database client turns the check on for every
-- connection). The pages only read with inner joins and cope with any row; the
-- check is for the saves: a person saved with a race, parent, sibling or
-- spouse that does not exist is refused and the whole save rolls back, instead
-- of storing a person whom no page would find again. Test fixtures that need
-- the broken rows an older catalogue may hold (a second race that no longer
-- exists, a spouse row naming a deleted person) load them on a connection
-- that leaves the check off.
--
-- "None" is never NULL but a reference to the sentinel rows numbered 100
-- (sentinels.sql); the links therefore default to 100 and refuse NULL.
--
-- One-letter codes are checked to be at most one character long, as the
-- varchar(1) columns on PostgreSQL are, so both backends accept the same saves.

CREATE TABLE planeten (
  planet_id   INTEGER PRIMARY KEY,
  bezeichnung TEXT NOT NULL,
  klasse      TEXT,
  quadrant    TEXT CHECK (length(quadrant) <= 1),
  klima       TEXT,
  monde       INTEGER
) STRICT;

CREATE TABLE rassen (
  rasse_id    INTEGER PRIMARY KEY,
  bezeichnung TEXT,
  typ         TEXT,
  heimatwelt  INTEGER NOT NULL DEFAULT 100 REFERENCES planeten (planet_id),
  merkmale    TEXT
) STRICT;

CREATE TABLE personen (
  person_no     INTEGER PRIMARY KEY,
  name          TEXT NOT NULL,
  vorname       TEXT,
  rasse1        INTEGER NOT NULL DEFAULT 100 REFERENCES rassen (rasse_id),
  rasse2        INTEGER NOT NULL DEFAULT 100 REFERENCES rassen (rasse_id),
  geschlecht    TEXT CHECK (length(geschlecht) <= 1),
  geburtsdatum  TEXT,
  todesdatum    TEXT,
  rang          TEXT,
  taetigkeit    TEXT,
  vater         INTEGER NOT NULL DEFAULT 100 REFERENCES personen (person_no),
  mutter        INTEGER NOT NULL DEFAULT 100 REFERENCES personen (person_no),
  familienstand TEXT CHECK (length(familienstand) <= 1),
  bemerkung     TEXT
) STRICT;

CREATE TABLE klassen (
  klasse_id     INTEGER PRIMARY KEY,
  bezeichnung   TEXT,
  typ           TEXT,
  besatzung     INTEGER,
  laenge        REAL,
  breite        REAL,
  hoehe         REAL,
  masse         INTEGER,
  hoechstgeschw REAL,
  betreiber     TEXT,
  besonderheit  TEXT
) STRICT;

CREATE TABLE raumschiffe (
  raumschiff_no    INTEGER PRIMARY KEY,
  bezeichnung      TEXT,
  reg_no           TEXT,
  indienststellung TEXT,
  status           TEXT,
  bemerkung        TEXT,
  klasse           INTEGER REFERENCES klassen (klasse_id),
  captain          INTEGER NOT NULL DEFAULT 100 REFERENCES personen (person_no)
) STRICT;

-- Link rows are directional: the siblings and the spouse of person_no.
CREATE TABLE geschwister (
  person_no INTEGER NOT NULL REFERENCES personen (person_no),
  brusch    INTEGER NOT NULL REFERENCES personen (person_no),
  PRIMARY KEY (person_no, brusch)
) STRICT;

CREATE TABLE ehepartner (
  person_no INTEGER NOT NULL REFERENCES personen (person_no),
  partner   INTEGER NOT NULL REFERENCES personen (person_no),
  PRIMARY KEY (person_no, partner)
) STRICT;

-- Logins of this catalogue: the user name, compared exactly, and a salted slow
-- hash of the password (libsodium crypto_pwhash_str, which carries its own
-- salt and cost). The password itself is stored nowhere. Version 2 of the
-- catalogue adds nur_lesen (catalogue_versions.h).
CREATE TABLE konten (
  nutzer        TEXT PRIMARY KEY,
  passwort_hash TEXT NOT NULL
) STRICT;
