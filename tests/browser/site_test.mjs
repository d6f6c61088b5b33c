// Browser test of the Qorn archive: Debian's Chromium, headless, driven by
// playwright-core, against isapihost serving the real site and extension over
// a demo SQLite catalogue made by qornadmin in a scratch folder.
//   a wrong password comes back to the login page; the right one reaches the
//   start page; a planet search from the navigation renders in the frame
//   "ergebnis"; a search text with umlauts finds the planet holding them;
//   logging out brings the login page back at the top level.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node site_test.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const SKIP = 77;
// Start-up of the host and each page step; generous for a loaded two-core CI machine.
const STEP_TIMEOUT_MS = 20000;
const here = dirname(fileURLToPath(import.meta.url));
const [isapihost, extension, qornadmin, siteDir, artefactDir] = process.argv.slice(2);

function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(SKIP);
}

function findOnPath(name) {
  for (const folder of (process.env.PATH || '').split(':')) {
    if (folder && existsSync(join(folder, name))) return join(folder, name);
  }
  return null;
}

for (const [what, path] of [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin]]) {
  if (!path || !existsSync(path)) skip(`${what} is not built (${path || 'no path'})`);
}
const chromiumPath = findOnPath('chromium');
if (!chromiumPath) skip('chromium is not on PATH');

// playwright-core comes from the lock file; installed on the first run.
if (!existsSync(join(here, 'node_modules', 'playwright-core'))) {
  const install = spawnSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: here, stdio: 'inherit' });
  if (install.status !== 0) throw new Error('npm ci failed');
}
const { chromium } = await import('playwright-core');

const scratch = mkdtempSync(join(tmpdir(), 'qorn-browser-'));
const catalogue = join(scratch, 'katalog.db');
const user = 'archivar';
const password = 'Pruef-' + Math.random().toString(36).slice(2, 12);

function admin(args, input) {
  const run = spawnSync(qornadmin, args, { input, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`qornadmin ${args[0]} failed: ${run.stderr}`);
}
admin(['init', catalogue, '--demo']);
admin(['account', 'add', catalogue, user], password + '\n');
const namesFile = join(scratch, 'datasources');
writeFileSync(namesFile, 'qorn = sqlite:katalog.db\n');

function startHost() {
  return new Promise((resolve, reject) => {
    const child = spawn(isapihost, ['--listen', '127.0.0.1:0', '--site', siteDir,
      '--extension', `/qornarchiv/qornisapi.dll=${extension}`, '--datasources', namesFile,
      '--access-log', join(scratch, 'access.log')], { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    const timer = setTimeout(() => reject(new Error(`isapihost did not start:\n${errors}`)), STEP_TIMEOUT_MS);
    child.stderr.on('data', (chunk) => {
      errors += chunk;
      const bound = /listening on 127\.0\.0\.1:(\d+)/.exec(errors);
      if (bound) {
        clearTimeout(timer);
        resolve({ child, port: Number(bound[1]) });
      }
    });
    child.on('exit', (code) => reject(new Error(`isapihost ended (${code}):\n${errors}`)));
  });
}

function stopHost(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    child.on('exit', (code) => resolve(code));
    process.kill(child.pid, 'SIGTERM');
  });
}

const { child: host, port } = await startHost();
const base = `http://127.0.0.1:${port}/qornarchiv`;
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
  args: ['--no-sandbox', '--disable-gpu'] });
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  page.setDefaultTimeout(STEP_TIMEOUT_MS);

  async function logIn(secret) {
    await page.goto(`${base}/login.html`);
    await page.fill('#Servername', 'qorn');
    await page.fill('#Nutzer', user);
    await page.fill('#Passwort', secret);
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith('/qornisapi.dll') && r.request().method() === 'POST'),
      page.click('#anmelden'),
    ]);
    // The answer sends the browser on from its onLoad handler.
    await page.waitForURL((url) => !url.pathname.endsWith('/qornisapi.dll'));
    await page.waitForLoadState('load');
    return new URL(page.url()).pathname;
  }

  assert.equal(await logIn('falsch'), '/qornarchiv/login.html', 'a wrong password comes back to the login page');
  console.log('ok - a wrong password comes back to the login page');

  assert.equal(await logIn(password), '/qornarchiv/qorn.html', 'the right password reaches the start page');
  console.log('ok - the right password reaches the start page');

  // Typed with an umlaut: the form sends it as the Windows-1252 byte the extension expects.
  await page.fill('#PlanetSuchen input[name=Suchparameter]', 'Mären');
  await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/qornisapi.dll') && r.request().method() === 'POST'),
    page.click('#PlanetSuchen button'),
  ]);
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
  console.log('ok - logging out brings back the login page');
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.message}`);
} finally {
  await browser.close();
  const status = await stopHost(host);
  if (status !== 0) {
    failed = true;
    console.error(`not ok - isapihost exited with ${status}`);
  }
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
