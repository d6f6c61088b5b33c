-- The demo catalogue of the Qorn archive: invented worlds, peoples, families
-- and ships, in German, for trying the site and for the browser tests. One
-- standard SQL text that SQLite and PostgreSQL both load after the schema and
-- the sentinel rows; every reference names an existing row.
--
-- What it shows off: planets in all four quadrants and some in none, some
-- without moons (0) and one whose moons are unknown (NULL); races with their
-- home worlds (one on the sentinel planet); families over two generations
-- with parents, siblings (mostly both ways, one link only one way) and
-- spouses; persons of two races; persons without given name or dates; ship
-- classes with decimal measures and with none; ships with and without captain
-- (captain 100) and registry number; umlauts, ß and an apostrophe in names.
-- The planet "Märenfeld" is the one to search for with an umlaut ("Mären").

INSERT INTO planeten (planet_id, bezeichnung, klasse, quadrant, klima, monde) VALUES
  (1,  'Velmora',     'M', 'A', 'gemäßigt',                2),
  (2,  'Thessaruun',  'M', 'A', 'feucht-tropisch',         1),
  (3,  'Ökarion',     'L', 'B', 'kalt und windig',         0),
  (4,  'Drakhul',     'Y', 'C', 'giftige Schwefelluft',    7),
  (5,  'Sorrinth',    'M', 'D', 'trocken',                 3),
  (6,  'Märenfeld',   'M', 'B', 'mild, viel Regen',        1),
  (7,  'Quellgrund',  'H', 'C', 'Wüste',                   0),
  (8,  'Ylvaris',     'M', 'D', 'arktisch',                NULL),
  (9,  'Tiefenhall',  'D', NULL, NULL,                     0),
  (10, 'Kessarak',    'J', NULL, 'Gasriese mit Stürmen',   14),
  (11, 'Orrin IV',    'M', 'A', 'gemäßigt',                1),
  (12, 'Zhal-Benu',   'N', 'B', 'Treibhaus',               0);

INSERT INTO rassen (rasse_id, bezeichnung, typ, heimatwelt, merkmale) VALUES
  (1, 'Velmoraner',    'humanoid',     1,   'ausdauernd und neugierig'),
  (2, 'Thessari',      'humanoid',     2,   'telepathisch begabt, blaue Haut'),
  (3, 'Ökarer',        'humanoid',     3,   'dichtes Fell, kälteresistent'),
  (4, 'Drakhul',       'reptiloid',    4,   'gepanzerte Haut, atmen Schwefel'),
  (5, 'Sorrin',        'insektoid',    5,   'Schwarmbewusstsein'),
  (6, 'Märenfelder',   'humanoid',     6,   'Händler und Seefahrer'),
  (7, 'Quellgeborene', 'Energiewesen', 7,   NULL),
  (8, 'Wanderer',      'unbekannt',    100, 'Heimatwelt unbekannt');

-- Parents before children, so every vater and mutter exists when named.
INSERT INTO personen (person_no, name, vorname, rasse1, rasse2, geschlecht, geburtsdatum,
                      todesdatum, rang, taetigkeit, vater, mutter, familienstand, bemerkung) VALUES
  -- Familie Haldmark (Velmoraner)
  (1,  'Haldmark',    'Joren',   1, 100, 'm', '12.03.2291', NULL,         'Admiral',    'Flottenkommandant',    100, 100, 'h', NULL),
  (2,  'Haldmark',    'Ilsabe',  1, 100, 'w', '04.11.2293', NULL,         NULL,         'Diplomatin',           100, 100, 'h', 'geborene Strähle'),
  (3,  'Haldmark',    'Tarek',   1, 100, 'm', '19.07.2318', NULL,         'Leutnant',   'Navigator',            1,   2,   'h', NULL),
  (4,  'Haldmark',    'Mirela',  1, 100, 'w', '02.02.2320', NULL,         'Commander',  'Erste Offizierin',     1,   2,   's', NULL),
  (5,  'Haldmark',    'Benno',   1, 100, 'm', '30.09.2325', '14.05.2361', NULL,         'Botaniker',            1,   2,   'l', 'verunglückt auf Ylvaris'),
  -- Familie Sel'Vhari (Thessari)
  (6,  'Sel''Vhari',  'Onyra',   2, 100, 'w', '21.06.2287', NULL,         NULL,         'Botschafterin',        100, 100, 'h', NULL),
  (7,  'Sel''Vhari',  'Tavin',   2, 100, 'm', '08.01.2285', NULL,         NULL,         'Ratsherr',             100, 100, 'h', NULL),
  (8,  'Sel''Vhari',  'Kaelis',  2, 1,   'w', '17.10.2319', NULL,         'Captain',    'Kommandantin',         7,   6,   'h', 'Mutter stammt von Velmora ab'),
  (9,  'Haldmark',    'Lyssa',   1, 2,   'w', '03.04.2345', NULL,         NULL,         'Schülerin',            3,   8,   'l', NULL),
  -- Familie Brückner (Märenfelder)
  (10, 'Brückner',    'Gösta',   6, 100, 'm', '25.12.2301', NULL,         'Captain',    'Kommandant',           100, 100, 'h', NULL),
  (11, 'Brückner',    'Hedwig',  6, 100, 'w', '11.08.2303', NULL,         NULL,         'Kartografin',          100, 100, 'h', NULL),
  (12, 'Brückner',    'Jörn',    6, 100, 'm', '14.02.2330', NULL,         'Fähnrich',   'Steuermann',           10,  11,  'l', NULL),
  (13, 'Brückner',    'Änne',    6, 100, 'w', '09.09.2332', NULL,         NULL,         'Händlerin',            10,  11,  'l', NULL),
  (14, 'Brückner',    NULL,      6, 100, NULL, NULL,        NULL,         NULL,         NULL,                   10,  11,  NULL, 'Vorname nicht überliefert'),
  -- Drakhul tragen nur einen Namen
  (15, 'Ssarkath',    NULL,      4, 100, 'm', NULL,         NULL,         'Kriegsherr', 'Flottenführer',        100, 100, 'h', NULL),
  (16, 'Vresh',       NULL,      4, 100, 'w', NULL,         NULL,         NULL,         'Priesterin',           100, 100, 'h', NULL),
  (17, 'Korrgash',    NULL,      4, 100, 'm', NULL,         NULL,         'Krieger',    NULL,                   15,  16,  'l', NULL),
  -- Familie Uskarr (Ökarer)
  (18, 'Uskarr',      'Tjelva',  3, 100, 'w', '01.01.2296', NULL,         NULL,         'Jägerin',              100, 100, 'h', NULL),
  (19, 'Uskarr',      'Bror',    3, 100, 'm', '15.03.2294', '30.11.2350', NULL,         'Schmied',              100, 100, 'h', NULL),
  (20, 'Uskarr',      'Fjalla',  3, 6,   'w', '22.07.2327', NULL,         'Leutnant',   'Wissenschaftsoffizierin', 19, 18, 'l', NULL),
  -- Sorrin und Quellgeborene: weder Vorname noch Daten
  (21, 'Ix-Tal',      NULL,      5, 100, NULL, NULL,        NULL,         NULL,         'Schwarmsprecher',      100, 100, NULL, NULL),
  (22, 'Ix-Mor',      NULL,      5, 100, NULL, NULL,        NULL,         NULL,         NULL,                   100, 100, NULL, NULL),
  (23, 'Leuchtende',  NULL,      7, 100, NULL, NULL,        NULL,         NULL,         NULL,                   100, 100, NULL, 'spricht in Lichtmustern'),
  -- Besatzungen
  (24, 'Varnholt',    'Ederik',  1, 100, 'm', '06.05.2299', NULL,         'Captain',    'Kommandant',           100, 100, 'w', NULL),
  (25, 'Varnholt',    'Sanna',   1, 100, 'w', '19.02.2301', '02.08.2349', NULL,         'Astronomin',           100, 100, 'h', NULL),
  (26, 'Thalmann',    'Rüdiger', 6, 100, 'm', '28.10.2310', NULL,         'Commander',  'Chefingenieur',        100, 100, 'l', NULL),
  (27, 'Oduvar',      'Neela',   2, 100, 'w', '13.12.2315', NULL,         'Commander',  'Ärztin',               100, 100, 'l', NULL),
  (28, 'Faltermeier', 'Quirin',  1, 100, 'm', '07.07.2331', NULL,         'Fähnrich',   'Pilot',                100, 100, 'l', NULL),
  (29, 'Weißdorn',    'Ilka',    6, 3,   'w', '16.04.2322', NULL,         'Leutnant',   'Sicherheitschefin',    100, 100, 's', NULL),
  (30, 'Zhoran',      'Vesk',    8, 100, 'm', NULL,         NULL,         NULL,         'Händler',              100, 100, NULL, 'Herkunft unbekannt'),
  (31, 'Morgenroth',  'Elva',    1, 100, 'w', 'um 2280',    'unbekannt',  NULL,         'Forscherin',           100, 100, 'l', 'Angaben unsicher'),
  -- Familie Strähle (Velmoraner)
  (32, 'Strähle',     'Konrad',  1, 100, 'm', '10.10.2298', NULL,         NULL,         'Werftmeister',         100, 100, 'h', NULL),
  (33, 'Strähle',     'Lotte',   1, 100, 'w', '05.05.2300', NULL,         NULL,         'Lehrerin',             100, 100, 'h', NULL),
  (34, 'Strähle',     'Fritzi',  1, 100, 'w', '20.08.2328', NULL,         NULL,         'Mechanikerin',         32,  33,  'l', NULL),
  (35, 'Strähle',     'Hannes',  1, 100, 'm', '01.03.2330', NULL,         'Fähnrich',   'Funker',               32,  33,  'l', NULL),
  (36, 'Öhlmann',     'Greta',   6, 100, 'w', '12.12.2312', NULL,         NULL,         'Wirtin',               100, 100, 'l', NULL),
  -- Nummern über der des Dummy
  (101, 'Nachtigall', 'Silas',   1, 100, 'm', '03.03.2333', NULL,         NULL,         'Sänger',               100, 100, 'l', NULL),
  (102, 'Nachtigall', 'Mara',    1, 100, 'w', '03.03.2333', NULL,         NULL,         'Sängerin',             100, 100, 'l', 'Zwilling von Silas');

-- Siblings, as the person's side links them. Benno (5) lists only Tarek (3),
-- though Mirela (4) lists him: a link read from one side only.
INSERT INTO geschwister (person_no, brusch) VALUES
  (3, 4), (3, 5), (4, 3), (4, 5), (5, 3),
  (12, 13), (12, 14), (13, 12), (13, 14), (14, 12), (14, 13),
  (34, 35), (35, 34),
  (101, 102), (102, 101);

-- Spouses, one row per side. Ederik Varnholt (24) is widowed: only Sanna's
-- row names him.
INSERT INTO ehepartner (person_no, partner) VALUES
  (1, 2), (2, 1), (3, 8), (8, 3), (6, 7), (7, 6),
  (10, 11), (11, 10), (15, 16), (16, 15), (18, 19), (19, 18),
  (25, 24), (32, 33), (33, 32);

-- Measures in metres, tonnes and warp factors.
INSERT INTO klassen (klasse_id, bezeichnung, typ, besatzung, laenge, breite, hoehe, masse,
                     hoechstgeschw, betreiber, besonderheit) VALUES
  (1, 'Seefalke-Klasse',      'Forschungskreuzer', 420,  312.5,  140.0,  66.25, 2100000, 9.2,   'Velmoranische Flotte',    'zwei Warpgondeln'),
  (2, 'Nachtschwalbe-Klasse', 'Kurierschiff',      12,   48.75,  20.0,   9.5,   3400,    9.975, 'Thessarischer Rat',       'Tarnvorrichtung'),
  (3, 'Ssarr-Klasse',         'Schlachtschiff',    1800, 900.0,  300.0,  120.0, 9800000, 8.6,   'Drakhul-Horde',           NULL),
  (4, 'Bienenkorb',           'Schwarmträger',     NULL, 1200.0, 1200.0, 1200.0, NULL,   7.5,   'Sorrin-Schwarm',          'würfelförmig'),
  (5, 'Möwe-Klasse',          'Frachter',          35,   12.5,   8.0,    4.25,  1250,    NULL,  'Märenfelder Handelsbund', 'kein Warpantrieb'),
  (6, 'Kristallschiff',       'unbekannt',         NULL, NULL,   NULL,   NULL,  NULL,    NULL,  'Quellgeborene',           NULL);

INSERT INTO raumschiffe (raumschiff_no, bezeichnung, reg_no, indienststellung, status, bemerkung,
                         klasse, captain) VALUES
  (1,  'Seefalke',          'VF-2210', '2338', 'aktiv',        NULL,                           1, 10),
  (2,  'Morgenstern',       'VF-2214', '2341', 'aktiv',        'Flaggschiff der Flotte',       1, 1),
  (3,  'Nachtschwalbe',     'TR-07',   '2350', 'aktiv',        NULL,                           2, 8),
  (4,  'Flüsterwind',       NULL,      '2352', 'verschollen',  'zuletzt nahe Ylvaris gesehen', 2, 100),
  (5,  'Zorn des Ssarkath', NULL,      NULL,   'aktiv',        NULL,                           3, 15),
  (6,  'Schwarm Eins',      'SW-1',    NULL,   'unbekannt',    NULL,                           4, 21),
  (7,  'Möwe',              'MH-330',  '2344', 'ausgemustert', NULL,                           5, 100),
  (8,  'Lachmöwe',          'MH-331',  '2345', 'aktiv',        'Heimathafen Märenfeld',        5, 26),
  (9,  'Lichtträger',       NULL,      NULL,   NULL,           NULL,                           6, 100),
  (10, 'Seefalke II',       'VF-2290', '2360', 'im Bau',       NULL,                           1, 24);
