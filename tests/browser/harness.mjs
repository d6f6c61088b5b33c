// What a browser test of the Qorn archive needs around the browser: a demo
// SQLite catalogue made by qornadmin in a scratch folder with one account,
// isapihost serving the real site and extension on a loopback port, headless
// Chromium through playwright-core, and the login through the site's form.
// A test whose parts are missing exits 77, which CTest counts as skipped.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SKIP = 77;
// Start-up of the host and each page step; generous for a loaded two-core CI machine.
export const STEP_TIMEOUT_MS = 20000;
const here = dirname(fileURLToPath(import.meta.url));

export function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(SKIP);
}

function findOnPath(name) {
  for (const folder of (process.env.PATH || '').split(':')) {
    if (folder && existsSync(join(folder, name))) return join(folder, name);
  }
  return null;
}

// Skips unless the built parts and chromium exist; loads playwright-core
// (installed from the lock file on the first run).
export async function requireParts(parts) {
  for (const [what, path] of parts) {
    if (!path || !existsSync(path)) skip(`${what} is not built (${path || 'no path'})`);
  }
  const chromiumPath = findOnPath('chromium');
  if (!chromiumPath) skip('chromium is not on PATH');
  if (!existsSync(join(here, 'node_modules', 'playwright-core'))) {
    const install = spawnSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: here, stdio: 'inherit' });
    if (install.status !== 0) throw new Error('npm ci failed');
  }
  const { chromium } = await import('playwright-core');
  return { chromium, chromiumPath };
}

// A scratch folder with the demo catalogue, one account with a fresh random
// password, and the names file listing the catalogue as data source "qorn".
// Further data sources (moreSources) get a demo catalogue of their own each,
// NAME.db with the same account. logins names each data source's login;
// sql(source, statements) runs statements on a data source's file with the
// sqlite3 command and returns what it prints (values separated by "|").
export function makeDemoCatalogue(qornadmin, moreSources = []) {
  const scratch = mkdtempSync(join(tmpdir(), 'qorn-browser-'));
  const user = 'archivar';
  const password = 'Pruef-' + Math.random().toString(36).slice(2, 12);
  const admin = (args, input) => {
    const run = spawnSync(qornadmin, args, { input, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`qornadmin ${args[0]} failed: ${run.stderr}`);
  };
  const files = {};
  const logins = {};
  let names = '';
  for (const [source, file] of [['qorn', 'katalog.db'], ...moreSources.map((s) => [s, `${s}.db`])]) {
    files[source] = join(scratch, file);
    admin(['init', files[source], '--demo']);
    admin(['account', 'add', files[source], user], password + '\n');
    names += `${source} = sqlite:${file}\n`;
    logins[source] = { dataSource: source, user, password };
  }
  const namesFile = join(scratch, 'datasources');
  writeFileSync(namesFile, names);
  const sql = (source, statements) => {
    const run = spawnSync('sqlite3', ['-bail', files[source]], { input: statements, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
    return run.stdout.trim();
  };
  return { scratch, namesFile, dataSource: 'qorn', user, password, logins, sql,
    remove: () => rmSync(scratch, { recursive: true, force: true }) };
}

// isapihost on a free loopback port (or on LISTEN), with further options
// (hostArguments) and environment variables for it and its extension (env),
// logging to ACCESSLOG; resolves once it says where it listens.
export function startHost({ isapihost, extension, siteDir, namesFile, scratch, hostArguments = [], env = {},
  listen = '127.0.0.1:0', accessLog = join(scratch, 'access.log') }) {
  return new Promise((resolve, reject) => {
    const child = spawn(isapihost, ['--listen', listen, '--site', siteDir,
      '--extension', `/qornarchiv/qornisapi.dll=${extension}`, '--datasources', namesFile,
      '--access-log', accessLog, ...hostArguments],
    { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env } });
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

// Stops the host by its process id; resolves with its exit status.
export function stopHost(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    child.on('exit', (code) => resolve(code));
    process.kill(child.pid, 'SIGTERM');
  });
}

// Waits for the answer of the extension to a form post.
function extensionPost(page) {
  return page.waitForResponse((r) => r.url().endsWith('/qornisapi.dll') && r.request().method() === 'POST');
}

// Logs in through the login page; resolves with the path the browser is sent to.
export async function logIn(page, base, { dataSource, user }, secret) {
  await page.goto(`${base}/login.html`);
  await page.fill('#Servername', dataSource);
  await page.fill('#Nutzer', user);
  await page.fill('#Passwort', secret);
  await Promise.all([extensionPost(page), page.click('#anmelden')]);
  // The answer sends the browser on from its onLoad handler.
  await page.waitForURL((url) => !url.pathname.endsWith('/qornisapi.dll'));
  await page.waitForLoadState('load');
  return new URL(page.url()).pathname;
}

// isapihost over a catalogue made by makeDemoCatalogue (or of its shape) and
// headless Chromium beside it; base is the URL of the site's folder. The
// caller closes the browser and stops the host. When the site cannot start,
// whatever was started is stopped and the catalogue removed. hostArguments
// and env go on to startHost.
export async function startSite({ isapihost, extension, siteDir, chromium, chromiumPath, hostArguments, env },
  catalogue) {
  let host = null;
  try {
    const started = await startHost({ isapihost, extension, siteDir,
      namesFile: catalogue.namesFile, scratch: catalogue.scratch, hostArguments, env });
    host = started.child;
    const browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
      args: ['--no-sandbox', '--disable-gpu'] });
    return { host, browser, base: `http://127.0.0.1:${started.port}/qornarchiv` };
  } catch (error) {
    if (host) await stopHost(host);
    catalogue.remove();
    throw error;
  }
}

// A tab of laptop-screen size whose every step may take STEP_TIMEOUT_MS.
export async function newTab(browser) {
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  return page;
}

// Closes the browser and stops the host of startSite; false (with a line
// saying so) when the host did not exit cleanly.
export async function stopSite({ host, browser }) {
  await browser.close();
  const status = await stopHost(host);
  if (status !== 0) console.error(`not ok - isapihost exited with ${status}`);
  return status === 0;
}
