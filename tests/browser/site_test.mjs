// Browser test of the Qorn archive: Debian's Chromium, headless, driven by
// playwright-core, against isapihost serving the real site and extension over
// a demo SQLite catalogue made by qornadmin in a scratch folder.
//   a first visit of the login page says nothing; a wrong password comes back
//   to the login page, which says "Anmeldung fehlgeschlagen" once; the right one reaches the
//   start page; a planet search from the navigation renders in the frame
//   "ergebnis"; a search text with umlauts finds the planet holding them;
//   logging out brings the login page back at the top level, saying nothing.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node site_test.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

import { runOnDemoSite } from './site_tab.mjs';

// The login page's own line about the last login it sent; empty while hidden.
const feedback = (page) => page.evaluate(() => {
  const line = document.getElementById('meldung');
  return line && !line.hidden ? line.innerText : '';
});

await runOnDemoSite(async ({ tab, demo, artefactDir }) => {
  await tab.page.goto(`${tab.base}/login.html`);
  assert.equal(await feedback(tab.page), '', 'a first visit says nothing');
  assert.equal(await tab.logIn(demo, 'falsch'), '/qornarchiv/login.html',
    'a wrong password comes back to the login page');
  await tab.page.waitForFunction(() => !document.getElementById('meldung').hidden);
  assert.equal(await feedback(tab.page), 'Anmeldung fehlgeschlagen', 'the login page says the login failed');
  await tab.page.reload();
  assert.equal(await feedback(tab.page), '', 'a reload after the message says nothing');
  console.log('ok - a wrong password comes back to the login page, which says so once');

  assert.equal(await tab.logIn(demo, demo.password), '/qornarchiv/qorn.html',
    'the right password reaches the start page');
  console.log('ok - the right password reaches the start page');

  // Typed with an umlaut: the form sends it as the Windows-1252 byte the extension expects.
  await tab.search('PlanetSuchen', 'Mären');
  const { title, text } = await tab.shown();
  assert.equal(title, 'Planet suchen', 'the search answers in the frame');
  assert.ok(text.includes('Märenfeld'), `the planet with the umlaut is found and shown as typed:\n${text}`);
  assert.equal(new URL(tab.page.url()).pathname, '/qornarchiv/qorn.html', 'the search stays in the frame');
  console.log('ok - a search with umlauts renders its planet in the frame "ergebnis"');

  mkdirSync(artefactDir, { recursive: true });
  await tab.page.screenshot({ path: join(artefactDir, 'startseite-mit-ergebnis.png') });

  await tab.logOut();
  assert.equal(new URL(tab.page.url()).pathname, '/qornarchiv/login.html', 'logout shows the login page at the top');
  await tab.page.waitForLoadState('load');
  assert.equal(await feedback(tab.page), '', 'after a login that went through and a logout the page says nothing');
  console.log('ok - logging out brings back the login page, saying nothing');
});
