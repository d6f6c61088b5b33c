-- The three rows numbered 100 that stand for "none": the planet, the race and
-- the person named "Dummy". The pages skip them in searches and show them as
-- "niemand" or "kein" in choice lists; a link to "none" is a link to them.
-- Inserted in the order their references need: the race's home world is the
-- sentinel planet, the person's races are the sentinel race and its father
-- and mother the sentinel person itself.

INSERT INTO planeten (planet_id, bezeichnung) VALUES (100, 'Dummy');
INSERT INTO rassen (rasse_id, bezeichnung, heimatwelt) VALUES (100, 'Dummy', 100);
INSERT INTO personen (person_no, name, rasse1, rasse2, vater, mutter)
  VALUES (100, 'Dummy', 100, 100, 100, 100);
