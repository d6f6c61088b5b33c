// Browser test of two people editing one person (isapihost --login-scope
// browser): two browser contexts of Debian's Chromium, both logged into the
// demo catalogue "qorn" (a SQLite file, or with POSTGRES_SETUP a database on
// the test PostgreSQL cluster made by it), open the same person's edit form
// in the start page's frame. A saves a new first name; B's save of a new rank
// from the form it opened before is refused with the line that the person was
// changed meanwhile, and A's first name stays; B opens the form again, which
// shows A's save, and its save goes through. The change history holds one row
// for each stored save and none for the refused one.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node teamarbeit.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR [POSTGRES_SETUP]
import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';

import { STEP_TIMEOUT_MS, logIn, makeDemoCatalogue, requireParts, skip,
  startSite, stopSite } from './harness.mjs';
import { makePostgresDemoCatalogue, requirePostgresCluster } from './postgres_catalogue.mjs';
import { SiteTab } from './site_tab.mjs';

const [isapihost, extension, qornadmin, siteDir, , postgresSetup] = process.argv.slice(2);
const { chromium, chromiumPath } = await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin]]);
if (postgresSetup) requirePostgresCluster();
else if (spawnSync('sqlite3', ['-version']).status !== 0) skip('sqlite3 is not on PATH');

const PERSON = { name: 'Ssarkath', number: '15' };
const CHANGED_LINE = 'Die Person wurde inzwischen von jemand anderem ge\u00e4ndert; bitte neu \u00f6ffnen.';

const demo = postgresSetup
  ? makePostgresDemoCatalogue(process.env.QORN_PG_ENV, postgresSetup)
  : makeDemoCatalogue(qornadmin);
const { qorn: login } = demo.logins;
const stored = (column) =>
  demo.sql('qorn', `select ${column} from personen where person_no = ${PERSON.number};\n`);
const history = () => demo.sql('qorn',
  `select spalte || ': ' || coalesce(alt, 'NULL') || ' -> ' || coalesce(neu, 'NULL') from aenderungen ` +
  `where art = 'personen' and nummer = ${PERSON.number} order by nr;\n`);

const site = await startSite({ isapihost, extension, siteDir, chromium, chromiumPath,
  hostArguments: ['--login-scope', 'browser'] }, demo);
const base = site.base;
let failed = false;

// A browser of its own, logged in, with the person's edit form open in the frame.
async function editorOfThePerson() {
  const context = await site.browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  assert.equal(await logIn(page, base, login, login.password), '/qornarchiv/qorn.html');
  const editor = new SiteTab(page, base);
  await editor.openStartPage();
  await editor.search('PersonAendern', PERSON.name);
  return editor;
}

try {
  const rankBefore = stored('rang');
  const a = await editorOfThePerson();
  const b = await editorOfThePerson();
  const version = await a.frame.getAttribute('#StandFeld', 'value');
  assert.match(version ?? '', /^[0-9a-f]{16}$/, 'the form carries the person\'s version');
  assert.equal(await b.frame.getAttribute('#StandFeld', 'value'), version, 'both read one version');

  await a.frame.fill('#VornameFeld', 'Von A');
  await a.clickSave('PersonSpeichern');
  assert.ok((await a.shown()).text.includes('Eintrag gespeichert'), 'A\'s save is stored');

  await b.frame.fill('#RangFeld', 'Von B');
  await b.clickSave('PersonSpeichern');
  const refused = (await b.shown()).text;
  assert.ok(refused.includes('Eintrag konnte nicht gespeichert werden'), refused);
  assert.ok(refused.includes(CHANGED_LINE), `B is told why:\n${refused}`);
  assert.equal(stored('vorname'), 'Von A', 'A\'s first name stays');
  assert.equal(stored('rang'), rankBefore, 'B\'s rank is not stored');
  console.log('ok - the second of two saves of one form is refused with its line; the first stays');

  await b.search('PersonAendern', PERSON.name);
  assert.equal((await b.formValues()).values.VornameFeld, 'Von A', 'the form shows A\'s save again');
  await b.frame.fill('#RangFeld', 'Von B');
  await b.clickSave('PersonSpeichern');
  assert.ok((await b.shown()).text.includes('Eintrag gespeichert'), 'B\'s save after reopening');
  assert.equal(stored('vorname') + ' / ' + stored('rang'), 'Von A / Von B');
  console.log('ok - after opening the form again the save goes through, keeping A\'s change');

  const rows = history().split('\n');
  assert.equal(rows.length, 2, `one history row per stored save:\n${rows.join('\n')}`);
  assert.match(rows[0], /^vorname: .* -> Von A$/);
  assert.equal(rows[1], `rang: ${rankBefore || 'NULL'} -> Von B`);
  console.log('ok - the history holds each stored save and nothing of the refused one');
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.message}`);
} finally {
  if (!await stopSite(site)) failed = true;
  demo.remove();
}
process.exit(failed ? 1 : 0);
