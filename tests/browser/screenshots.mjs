// Takes the screenshots of the Qorn archive shown in the README, from the
// running site on a fresh demo catalogue: the start page with a person search
// in the frame "ergebnis", a person's detail, and a person's edit form.
// scripts/screenshots builds the parts and runs this; it can also be run alone.
//
// Usage: node screenshots.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR OUT_DIR
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

import { makeDemoCatalogue, requireParts, startSite, stopSite } from './harness.mjs';
import { SiteTab, linkTo } from './site_tab.mjs';

const [isapihost, extension, qornadmin, siteDir, outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node screenshots.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR OUT_DIR');
  process.exit(2);
}
const { chromium, chromiumPath } = await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin]]);
// A German server, as the site is German: decimal numbers with a comma.
process.env.LC_ALL = 'de_DE.UTF-8';

// What each picture shows: a family with several members, one of them with
// two races and both parents, and the form of her father.
const SEARCH_TEXT = 'Haldmark';
const DETAIL = linkTo('PersonSuchenAuswaehlen', 9);
const EDIT_FORM = linkTo('PersonAendernAuswaehlen', 3);
// Wide enough for the navigation and a detail table side by side; tall
// enough that the whole edit form with its save image fits.
const VIEWPORT = { width: 1280, height: 720 };

const demo = makeDemoCatalogue(qornadmin);
const { host, browser, base } = await startSite(
  { isapihost, extension, siteDir, chromium, chromiumPath }, demo);
let failed = false;
try {
  mkdirSync(outDir, { recursive: true });
  const tab = new SiteTab(await browser.newPage({ viewport: VIEWPORT }), base);
  const save = async (name) => {
    await tab.page.screenshot({ path: join(outDir, name) });
    console.log(`wrote ${join(outDir, name)}`);
  };
  assert.equal(await tab.logIn(demo, demo.password), '/qornarchiv/qorn.html', 'logged in');

  await tab.search('PersonSuchen', SEARCH_TEXT);
  await save('start.png');

  await tab.clickLink(DETAIL);
  assert.equal((await tab.detail('Person suchen')).Vorname, 'Lyssa');
  await save('person.png');

  await tab.search('PersonAendern', SEARCH_TEXT);
  await tab.clickLink(EDIT_FORM);
  assert.equal((await tab.formValues()).values.VornameFeld, 'Tarek');
  await save('person-bearbeiten.png');
} catch (error) {
  failed = true;
  console.error(`screenshots: ${error.message}`);
} finally {
  if (!await stopSite({ host, browser })) failed = true;
  demo.remove();
}
process.exit(failed ? 1 : 0);
