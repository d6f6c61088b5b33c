// Browser test of logins per browser (isapihost --login-scope browser): two
// browser contexts of Debian's Chromium, each a browser of its own, against
// isapihost over two demo catalogues, "qorn" and "zweite": SQLite files, or
// with POSTGRES_SETUP databases on the test PostgreSQL cluster made by it.
//   A logs in and gets a session cookie that scripts cannot read and other
//   sites never send; B, which never logged in, is not served; B logs into
//   the other catalogue; A's person form, opened before B's login, saves into
//   A's catalogue and B's catalogue stays untouched; B's wrong password
//   leaves both logins as they were; A's logout leaves B logged in, and A's
//   pages say so, their link taking the whole window to the login page; a
//   host restart ends every session; a session idle past its time is logged out.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node sitzungen.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR [POSTGRES_SETUP]
import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';

import { STEP_TIMEOUT_MS, logIn, makeDemoCatalogue, requireParts, skip,
  startHost, startSite, stopHost, stopSite } from './harness.mjs';
import { makePostgresDemoCatalogue, requirePostgresCluster } from './postgres_catalogue.mjs';
import { SiteTab } from './site_tab.mjs';

const [isapihost, extension, qornadmin, siteDir, , postgresSetup] = process.argv.slice(2);
const { chromium, chromiumPath } = await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin]]);
if (postgresSetup) requirePostgresCluster();
else if (spawnSync('sqlite3', ['-version']).status !== 0) skip('sqlite3 is not on PATH');

// The demo person both catalogues hold, with a spouse link (16) a wrong save would delete.
const PERSON = { name: 'Ssarkath', number: '15' };

const demo = postgresSetup
  ? makePostgresDemoCatalogue(process.env.QORN_PG_ENV, postgresSetup, ['zweite'])
  : makeDemoCatalogue(qornadmin, ['zweite']);
const { qorn: first, zweite: second } = demo.logins;
// Everything of the person in one catalogue: its row and its link rows.
const personRows = (source) => demo.sql(source,
  `select * from personen where person_no = ${PERSON.number};\n` +
  `select * from ehepartner where person_no = ${PERSON.number} or partner = ${PERSON.number} order by 1, 2;\n` +
  `select * from geschwister where person_no = ${PERSON.number} or brusch = ${PERSON.number} order by 1, 2;\n`);
// The two catalogues tell apart by the person's first name.
demo.sql('zweite', `update personen set vorname = 'Zweiter' where person_no = ${PERSON.number};\n`);

// Long enough that a loaded machine serves the page after the login within
// it (one second was not, once), short enough to wait out.
const IDLE_SECONDS = 4;
const browserScope = { hostArguments: ['--login-scope', 'browser'] };
const site = await startSite({ isapihost, extension, siteDir, chromium, chromiumPath, ...browserScope }, demo);
let base = site.base;
let failed = false;

// A browser of its own: a context with its own cookies and storage, one tab.
async function newBrowser() {
  const context = await site.browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  return { context, page };
}

// What this browser is served for the person by number, as the person links
// of the site ask for it: the first name of the catalogue it reads, or
// "logged out" when the page holds only its title and the line that nobody
// is logged in.
const LOGGED_OUT_LINE = 'Nicht angemeldet \u2013 zur Anmeldung';
async function shows({ page }) {
  await page.goto(`${base}/qornisapi.dll?Kommando=PersonSuchenAuswaehlen&Nummer=${PERSON.number}`);
  const text = (await page.evaluate(() => document.body.innerText)).trim();
  if (text.replace(/\s+/g, ' ') === `Person suchen ${LOGGED_OUT_LINE}`) return 'logged out';
  const firstName = await page.evaluate(() => {
    const row = [...document.querySelectorAll('tr')].find((r) => r.cells[0]?.innerText.trim() === 'Vorname');
    return row ? row.cells[1].innerText.trim() : null;
  });
  assert.notEqual(firstName, null, `the person's page shows a first name row:\n${text}`);
  return firstName || '(none)';
}

try {
  const a = await newBrowser();
  const b = await newBrowser();

  assert.equal(await logIn(a.page, base, first, first.password), '/qornarchiv/qorn.html', 'A logs in');
  const cookies = await a.context.cookies();
  assert.equal(cookies.length, 1, `one cookie: ${JSON.stringify(cookies)}`);
  const [cookie] = cookies;
  assert.equal(cookie.name, 'qorn_sitzung');
  assert.match(cookie.value, /^[A-Za-z0-9_-]{43}$/, 'a 256-bit identifier');
  assert.equal(cookie.path, '/qornarchiv/');
  assert.equal(cookie.httpOnly, true, 'HttpOnly');
  assert.equal(cookie.sameSite, 'Strict', 'SameSite=Strict');
  assert.equal(cookie.secure, false, 'not Secure over plain HTTP');
  assert.equal(await a.page.evaluate(() => document.cookie), '', 'no script of the page reads it');
  console.log('ok - the login sets an HttpOnly, SameSite=Strict session cookie on the extension\'s path');

  assert.equal(await shows(a), '(none)', 'A reads its catalogue');
  assert.equal(await shows(b), 'logged out', 'B never logged in');
  console.log('ok - A is served; B, which never logged in, is not');

  // A opens the person's form in the frame of the start page, as an editor does.
  const editor = new SiteTab(a.page, base);
  await editor.openStartPage();
  await editor.search('PersonAendern', PERSON.name);
  const { values } = await editor.formValues();
  assert.equal(values.NameFeld, PERSON.name, 'the edit form of the person');
  assert.equal(values.NummerFeld, PERSON.number);

  const secondBefore = personRows('zweite');
  assert.equal(await logIn(b.page, base, second, second.password),
    '/qornarchiv/qorn.html', 'B logs into the other catalogue');
  assert.equal(await shows(b), 'Zweiter', 'B reads its own catalogue');

  await editor.frame.fill('#VornameFeld', 'Gespeichert');
  await editor.clickSave('PersonSpeichern');
  assert.ok((await editor.shown()).text.includes('Eintrag gespeichert'), 'the save says it saved');
  assert.equal(demo.sql('qorn', `select vorname from personen where person_no = ${PERSON.number};\n`),
    'Gespeichert', 'the save went into A\'s catalogue');
  assert.equal(personRows('zweite'), secondBefore, 'B\'s catalogue is untouched, its spouse link kept');
  assert.equal(await shows(a), 'Gespeichert');
  assert.equal(await shows(b), 'Zweiter');
  console.log('ok - A\'s form, opened before B logged into another catalogue, saves into A\'s catalogue only');

  assert.equal(await logIn(b.page, base, second, 'falsch'),
    '/qornarchiv/login.html', 'B\'s wrong password comes back to the login page');
  assert.equal(await shows(a), 'Gespeichert', 'A stays logged in');
  assert.equal(await shows(b), 'Zweiter', 'B\'s earlier login stays');
  console.log('ok - B\'s wrong password leaves A and B logged in as they were');

  await a.page.goto(`${base}/qorn.html`);
  await Promise.all([a.page.waitForURL(`${base}/login.html`), a.page.click('a.abmelden')]);
  assert.deepEqual(await a.context.cookies(), [], 'the logout clears A\'s cookie');
  assert.equal(await shows(a), 'logged out', 'A is logged out');
  assert.equal(await shows(b), 'Zweiter', 'B stays logged in');
  console.log('ok - A\'s logout ends A\'s login only');

  // A search in the start page's frame says that nobody is logged in; its
  // link opens the login page in the whole window, not in the frame.
  await editor.openStartPage();
  await editor.search('PersonSuchen', PERSON.name);
  const loggedOut = await editor.shown();
  assert.equal(loggedOut.title, 'Person suchen');
  assert.equal(loggedOut.text.replace(/\s+/g, ' '), `Person suchen ${LOGGED_OUT_LINE}`, 'the frame says so');
  await Promise.all([a.page.waitForURL(`${base}/login.html`),
    editor.frame.click('a[href="/qornarchiv/login.html"]')]);
  assert.equal(a.page.url(), `${base}/login.html`, 'the whole window shows the login page');
  assert.equal(await a.page.locator('#meldung').isHidden(), true, 'the login page reports no failed login');
  console.log('ok - a page after the logout says so and leads the whole window to the login page');

  // Cookies do not name a port: B's cookie goes to the next host on the same address.
  assert.equal(await stopHost(site.host), 0, 'the host stops cleanly');
  const shortIdle = await startHost({ isapihost, extension, siteDir, namesFile: demo.namesFile,
    scratch: demo.scratch, ...browserScope, env: { QORN_SESSION_IDLE_SECONDS: String(IDLE_SECONDS) } });
  site.host = shortIdle.child;
  base = `http://127.0.0.1:${shortIdle.port}/qornarchiv`;
  assert.equal((await b.context.cookies()).length, 1, 'B still holds its cookie');
  assert.equal(await shows(b), 'logged out', 'a restart ends every session');
  console.log('ok - a host restart ends every session');

  assert.equal(await logIn(a.page, base, first, first.password), '/qornarchiv/qorn.html');
  assert.equal(await shows(a), 'Gespeichert');
  await new Promise((resolve) => setTimeout(resolve, (IDLE_SECONDS + 1.5) * 1000));
  assert.equal(await shows(a), 'logged out', 'idle past its time');
  console.log('ok - a session idle past its time is logged out');
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.message}`);
} finally {
  if (!await stopSite(site)) failed = true;
  demo.remove();
}
process.exit(failed ? 1 : 0);
