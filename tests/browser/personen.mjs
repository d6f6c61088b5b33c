// Browser test of the person forms: Debian's Chromium, headless, against
// isapihost serving the real site and extension over the demo catalogue.
//   the edit search opens the form of the one person found in the frame
//   "ergebnis"; choosing two siblings in the multiple selection and clicking
//   the save image (whose script fills the hidden sibling field) answers
//   "Eintrag gespeichert", and the catalogue holds exactly those sibling rows;
//   the add form, filled and saved the same way, stores a new person with its
//   two siblings.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node personen.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

import { skip } from './harness.mjs';
import { runOnDemoSite } from './site_tab.mjs';

if (spawnSync('sqlite3', ['-version']).status !== 0) skip('sqlite3 is not on PATH');

// A demo person whose surname is unique, and two persons to choose as siblings.
const EDITED = { name: 'Ssarkath', number: '15' };
const SIBLINGS = ['13', '14'];

// Reads the demo catalogue beside the running host, read-only.
function query(demo, sql) {
  const run = spawnSync('sqlite3', ['-readonly', join(demo.scratch, 'katalog.db'), sql],
    { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
  return run.stdout.trim().split('\n').filter((line) => line !== '');
}

await runOnDemoSite(async ({ tab, demo, artefactDir }) => {
  assert.equal(await tab.logIn(demo, demo.password), '/qornarchiv/qorn.html', 'logged in');

  // Chooses the siblings, clicks the save image and waits for the answer in the frame.
  async function chooseSiblingsAndSave() {
    await tab.frame.selectOption('#GeschwisterFeld', SIBLINGS);
    await tab.clickSave('PersonSpeichern');
    assert.ok((await tab.shown()).text.includes('Eintrag gespeichert'), 'the save answers in the frame');
    assert.equal(new URL(tab.page.url()).pathname, '/qornarchiv/qorn.html', 'the save stays in the frame');
  }

  await tab.search('PersonAendern', EDITED.name);
  const edited = (await tab.formValues()).values;
  assert.equal(edited.NameFeld, EDITED.name, 'the form of the one person found');
  assert.equal(edited.NummerFeld, EDITED.number);
  console.log('ok - the edit search opens the one person\'s form in the frame');

  await chooseSiblingsAndSave();
  assert.deepEqual(
    query(demo, `select brusch from geschwister where person_no = ${EDITED.number} order by brusch`),
    SIBLINGS, 'the catalogue holds the two chosen siblings');
  console.log('ok - the edited person is saved with the two chosen siblings');

  await tab.press('PersonHinzufuegen');
  assert.equal((await tab.formValues()).values.Kommando, 'PersonHinzufuegenSpeichern', 'the add form');
  await tab.frame.fill('#NameFeld', 'Qelvarin');
  await tab.frame.fill('#VornameFeld', 'Ilo');
  await chooseSiblingsAndSave();
  const added =
    query(demo, "select person_no from personen where name = 'Qelvarin' and vorname = 'Ilo'");
  assert.equal(added.length, 1, 'one new person');
  assert.deepEqual(
    query(demo, `select brusch from geschwister where person_no = ${added[0]} order by brusch`),
    SIBLINGS, 'the new person has the two chosen siblings');
  console.log(`ok - the add form stores person ${added[0]} with the two chosen siblings`);

  mkdirSync(artefactDir, { recursive: true });
  await tab.page.screenshot({ path: join(artefactDir, 'person-hinzugefuegt.png') });
});
