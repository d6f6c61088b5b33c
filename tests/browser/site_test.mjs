// Browser test of the Qorn archive: Debian's Chromium, headless, driven by
// playwright-core, against isapihost serving the real site and extension over
// a demo SQLite catalogue made by qornadmin in a scratch folder.
//   a first visit of the login page says nothing; a wrong password comes back
//   to the login page, which says "Anmeldung fehlgeschlagen"; the right one reaches the
//   start page; a planet search from the navigation renders in the frame
//   "ergebnis"; a search text with umlauts finds the planet holding them;
//   logging out brings the login page back at the top level, saying nothing.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node site_test.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

import { extensionPost, logIn, makeDemoCatalogue, requireParts, newTab,
  startSite, stopSite } from './archiv.mjs';

const [isapihost, extension, qornadmin, siteDir, artefactDir] = process.argv.slice(2);
const { chromium, chromiumPath } = await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin]]);

const demo = makeDemoCatalogue(qornadmin);
const { host, browser, base } = await startSite(
  { isapihost, extension, siteDir, chromium, chromiumPath }, demo);
let failed = false;
try {
  const page = await newTab(browser);
  const feedback = () => page.evaluate(() => {
    const line = document.getElementById('meldung');
    return line && !line.hidden ? line.innerText : '';
  });

  await page.goto(`${base}/login.html`);
  assert.equal(await feedback(), '', 'a first visit says nothing');
  assert.equal(await logIn(page, base, demo, 'falsch'), '/qornarchiv/login.html',
    'a wrong password comes back to the login page');
  await page.waitForFunction(() => !document.getElementById('meldung').hidden);
  assert.equal(await feedback(), 'Anmeldung fehlgeschlagen', 'the login page says the login failed');
  await page.reload();
  assert.equal(await feedback(), '', 'a reload after the message says nothing');
  console.log('ok - a wrong password comes back to the login page, which says so once');

  assert.equal(await logIn(page, base, demo, demo.password), '/qornarchiv/qorn.html',
    'the right password reaches the start page');
  console.log('ok - the right password reaches the start page');

  // Typed with an umlaut: the form sends it as the Windows-1252 byte the extension expects.
  await page.fill('#PlanetSuchen input[name=Suchparameter]', 'Mären');
  await Promise.all([extensionPost(page), page.click('#PlanetSuchen button')]);
  const result = page.frame({ name: 'ergebnis' });
  assert.ok(result, 'the start page has the frame "ergebnis"');
  await result.waitForLoadState('load');
  await result.waitForFunction(() => document.body && document.body.innerText.includes('Planet suchen'));
  const text = await result.evaluate(() => document.body.innerText);
  assert.ok(text.includes('Märenfeld'), `the planet with the umlaut is found and shown as typed:\n${text}`);
  assert.equal(new URL(page.url()).pathname, '/qornarchiv/qorn.html', 'the search stays in the frame');
  console.log('ok - a search with umlauts renders its planet in the frame "ergebnis"');

  mkdirSync(artefactDir, { recursive: true });
  await page.screenshot({ path: join(artefactDir, 'startseite-mit-ergebnis.png') });

  await Promise.all([page.waitForURL(`${base}/login.html`), page.click('a.abmelden')]);
  assert.equal(new URL(page.url()).pathname, '/qornarchiv/login.html', 'logout shows the login page at the top');
  await page.waitForLoadState('load');
  assert.equal(await feedback(), '', 'after a login that went through and a logout the page says nothing');
  console.log('ok - logging out brings back the login page, saying nothing');
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.message}`);
} finally {
  if (!await stopSite({ host, browser })) failed = true;
  demo.remove();
}
process.exit(failed ? 1 : 0);
