-- The tables of the Qorn catalogue on PostgreSQL.
--
-- Kinds of column as a catalogue migrated from another server declares them:
-- ids numeric(10), counts integer, measures numeric(12,3), text as text and
-- one-letter codes varchar(1). Create the database with the C collation
-- (postgres-setup does) so names sort by bytes, as on SQLite.
--
-- References. Every link between the tables is a foreign key, checked at the
-- end of each statement. The pages only read with inner joins and cope with
-- any row; the check is for the saves: a person saved with a race, parent,
-- sibling or spouse that does not exist is refused and the whole save rolls
-- back, instead of storing a person whom no page would find again. Test
-- fixtures that need the broken rows an older catalogue may hold (a second
-- race that no longer exists, a spouse row naming a deleted person) load them
-- as superuser with session_replication_role = replica, which skips the check.
--
-- "None" is never NULL but a reference to the sentinel rows numbered 100
-- (sentinels.sql); the links therefore default to 100 and refuse NULL.
--
-- Logins are database roles with a password (postgres-setup creates one);
-- there is no table of accounts here.

CREATE TABLE planeten (
  planet_id   numeric(10) PRIMARY KEY,
  bezeichnung text NOT NULL,
  klasse      text,
  quadrant    varchar(1),
  klima       text,
  monde       integer
);

CREATE TABLE rassen (
  rasse_id    numeric(10) PRIMARY KEY,
  bezeichnung text,
  typ         text,
  heimatwelt  numeric(10) NOT NULL DEFAULT 100 REFERENCES planeten (planet_id),
  merkmale    text
);

CREATE TABLE personen (
  person_no     numeric(10) PRIMARY KEY,
  name          text NOT NULL,
  vorname       text,
  rasse1        numeric(10) NOT NULL DEFAULT 100 REFERENCES rassen (rasse_id),
  rasse2        numeric(10) NOT NULL DEFAULT 100 REFERENCES rassen (rasse_id),
  geschlecht    varchar(1),
  geburtsdatum  text,
  todesdatum    text,
  rang          text,
  taetigkeit    text,
  vater         numeric(10) NOT NULL DEFAULT 100 REFERENCES personen (person_no),
  mutter        numeric(10) NOT NULL DEFAULT 100 REFERENCES personen (person_no),
  familienstand varchar(1),
  bemerkung     text
);

CREATE TABLE klassen (
  klasse_id     numeric(10) PRIMARY KEY,
  bezeichnung   text,
  typ           text,
  besatzung     integer,
  laenge        numeric(12,3),
  breite        numeric(12,3),
  hoehe         numeric(12,3),
  masse         integer,
  hoechstgeschw numeric(12,3),
  betreiber     text,
  besonderheit  text
);

CREATE TABLE raumschiffe (
  raumschiff_no    numeric(10) PRIMARY KEY,
  bezeichnung      text,
  reg_no           text,
  indienststellung text,
  status           text,
  bemerkung        text,
  klasse           numeric(10) REFERENCES klassen (klasse_id),
  captain          numeric(10) NOT NULL DEFAULT 100 REFERENCES personen (person_no)
);

-- Link rows are directional: the siblings and the spouse of person_no.
CREATE TABLE geschwister (
  person_no numeric(10) NOT NULL REFERENCES personen (person_no),
  brusch    numeric(10) NOT NULL REFERENCES personen (person_no),
  PRIMARY KEY (person_no, brusch)
);

CREATE TABLE ehepartner (
  person_no numeric(10) NOT NULL REFERENCES personen (person_no),
  partner   numeric(10) NOT NULL REFERENCES personen (person_no),
  PRIMARY KEY (person_no, partner)
);
