// Browser test of the planet edit form: Debian's Chromium, headless, against
// isapihost serving the real site and extension over the demo catalogue.
//   the edit search opens the form of the one planet found in the frame
//   "ergebnis" with its stored quadrant ("kein" for none) and moons; choosing
//   another quadrant and typing other moons, then the save link, answers
//   "Eintrag gespeichert"; the form opened again shows the new values selected.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node planeten.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

import { runOnDemoSite } from './site_tab.mjs';


// A demo planet with no quadrant and no moons stored as 0.
const PLANET = 'Tiefenhall';

await runOnDemoSite(async ({ tab, demo, artefactDir }) => {
  assert.equal(await tab.logIn(demo, demo.password), '/qornarchiv/qorn.html', 'logged in');

  // Opens the edit form of PLANET through the edit search of the navigation.
  async function openEditForm() {
    await tab.search('PlanetAendern', PLANET);
    const { values, preselected } = await tab.formValues();
    assert.equal(values.BezeichnungFeld, PLANET, 'the form of the one planet found');
    return { quadrant: values.QuadrantFeld, selected: preselected.QuadrantFeld,
      monde: values.MondeFeld };
  }

  const before = await openEditForm();
  assert.deepEqual(before, { quadrant: 'K', selected: ['K'], monde: '0' },
    'a planet without quadrant opens with "kein" selected');
  console.log('ok - the edit form opens in the frame with "kein" selected and 0 moons');

  await tab.frame.selectOption('#QuadrantFeld', 'C');
  await tab.frame.fill('#MondeFeld', '5');
  await tab.clickSave('PlanetSpeichern');
  assert.ok((await tab.shown()).text.includes('Eintrag gespeichert'), 'the save answers in the frame');
  assert.equal(new URL(tab.page.url()).pathname, '/qornarchiv/qorn.html', 'the save stays in the frame');
  console.log('ok - the save link stores the form: "Eintrag gespeichert"');

  const after = await openEditForm();
  assert.deepEqual(after, { quadrant: 'C', selected: ['C'], monde: '5' },
    'the form opened again shows Gamma selected and 5 moons');
  console.log('ok - the form opened again shows the new quadrant selected and the new moons');

  mkdirSync(artefactDir, { recursive: true });
  await tab.page.screenshot({ path: join(artefactDir, 'planet-geaendert.png') });
});
